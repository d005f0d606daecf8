#include "RepairingProgressView.h"

#include "TextColours.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "CommandIds.h"
#include "Dialogs.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "Settings.h"
#include "ViewLayouts.h"
#include "WizardFlags.h"
#include "api/Interface2K.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "kit/KitArtwork.h"
#include "kit/KitFrame.h"

using namespace tarnwick::cmd;

namespace {
const QColor kTextColor(0, 50, 150);
// The bar's scale, and the part of it the catalog takes: reading the catalog is quick beside
// the data pages, whose count is only known once it has been read.
constexpr int kBarScale = 1000;
constexpr int kCatalogShare = 50;
// The counters change many times a second while rows are decoded.
constexpr int kCounterPeriodMs = 200;
const char* kCounterNames[8] = {"Tables", "Records", "Views", "Stored Procedures",
                                "Rules", "Triggers", "Defaults", "User Functions"};

void Colour(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, tarnwick::ReadableText(pal, kTextColor));
    w->setPalette(pal);
    w->setAutoFillBackground(false);
}
}  // namespace

CRepairingProgressView::CRepairingProgressView(COstrelTarnwickSQLApp* app, QWidget* parent)
    : CWizardView(app, tarnwick::kViewRepairing, parent) {
    setObjectName("CRepairingProgressView");
    const QFont& font = app->GetUIFont();
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("Progress32780");
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, kBarScale);
    m_pProgress->setValue(0);
    m_pStop = new tarnwick::kit::CKitWizardButton("Stop", tarnwick::kit::kButtonStop, ID_STOP, this);
    m_pStop->setFont(font);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("Status32779");
    m_pStatus->setFont(font);
    Colour(m_pStatus);
    m_pGroup = new QGroupBox("Progress", this);
    m_pGroup->setObjectName("Group32779");
    Colour(m_pGroup);
    for (int i = 0; i < 8; ++i) {
        m_pLabels[i] = new QLabel(kCounterNames[i], this);
        m_pLabels[i]->setObjectName(QString("CounterLabel%1").arg(i));
        m_pLabels[i]->setFont(font);
        m_pValues[i] = new QLabel("0", this);
        m_pValues[i]->setObjectName(QString("Counter%1").arg(i));
        Colour(m_pLabels[i]);
        Colour(m_pValues[i]);
    }
    m_pProgressWnd = std::make_unique<tarnwick::CQtProgressWindow>(&g_gateRepair);
    SetTimerInterval(kCounterPeriodMs);
    RouteClicks(m_pStop, ID_STOP);
}

void CRepairingProgressView::LayoutControls(int cx, int cy) {
    const auto l = tarnwick::layout::RepairingLayout(cx, cy);
    m_pProgress->setGeometry(l.rcProgress);
    m_pStatus->setGeometry(l.rcStatus);
    m_pStop->setGeometry(l.rcStop);
    m_pGroup->setGeometry(l.rcGroup);
    for (int i = 0; i < 8; ++i) {
        m_pLabels[i]->setGeometry(l.rcLabel[i]);
        m_pValues[i]->setGeometry(l.rcValue[i]);
        m_pLabels[i]->raise();
        m_pValues[i]->raise();
    }
}

bool CRepairingProgressView::HandlesCommand(uint32_t id) const { return id == ID_STOP; }

void CRepairingProgressView::OnCommand(uint32_t id) {
    if (id == ID_STOP) OnStop();
}

void CRepairingProgressView::ResetCounters() {
    for (QLabel* v : m_pValues) v->setText("0");
}

void CRepairingProgressView::OnShowView() {
    ResetCounters();
    m_pStop->setEnabled(true);
    m_pProgress->setRange(0, kBarScale);
    m_pProgress->setValue(0);
    m_pProgressWnd->ResetSteps();
    if (CSqlDataContainer* c = App()->GetDocument()->m_pContainer) c->m_pProgressWnd = m_pProgressWnd.get();
    StartTimer();
}

void CRepairingProgressView::OnHideView() {
    ResetCounters();
    if (CMainFrame* f = App()->GetFrame()) f->GetStatusBar()->SetActivity(QString());
}

void CRepairingProgressView::UpdateCounters() {
    const int32_t counts[8] = {CPregressStatus::GetTableCount(), CPregressStatus::GetRecordsCount(),
                               CPregressStatus::GetViewsCount(), CPregressStatus::GetSPCount(),
                               CPregressStatus::GetRulesCount(), CPregressStatus::GetTriggersCount(),
                               CPregressStatus::GetDefaultsCount(), CPregressStatus::GetUserFunctionCount()};
    for (int i = 0; i < 8; ++i) {
        const QString text = QString::number(counts[i]);
        if (m_pValues[i]->text() != text) m_pValues[i]->setText(text);
    }
}

void CRepairingProgressView::UpdateProgress() {
    QString activity;
    int value = 0;
    if (CPregressStatus::GetState() != 1) {
        value = int(kCatalogShare * m_pProgressWnd->GetStepFraction());
        activity = "Reading the catalog of " + QFileInfo(App()->GetDocument()->GetFilePath()).fileName() + " ...";
    } else {
        const int64_t toRead = CPregressStatus::GetPagesToRead();
        const int64_t read = std::min(CPregressStatus::GetPagesRead(), toRead);
        const double share = toRead > 0 ? double(read) / double(toRead) : m_pProgressWnd->GetStepFraction();
        value = kCatalogShare + int((kBarScale - kCatalogShare) * share);
        const QLocale locale;
        activity = toRead > 0 ? QString("Recovering data: page %1 of %2 read").arg(locale.toString(qlonglong(read)),
                                                                                   locale.toString(qlonglong(toRead)))
                              : QString("Recovering data ...");
    }
    if (value > m_pProgress->value()) m_pProgress->setValue(value);
    if (CMainFrame* f = App()->GetFrame()) f->GetStatusBar()->SetActivity(activity);
}

void CRepairingProgressView::OnTimerTick() {
    UpdateCounters();
    // The data phase has begun; the step after it (the look for lost pages) names itself.
    if (CPregressStatus::GetState() == 1 && g_strRecoveryStatus.Get() == u"Analyzing Tables ...")
        g_strRecoveryStatus.Set(u"Recovering Data ...");
    if (g_bRecovering) {
        UpdateProgress();
        const QString status = QString::fromStdU16String(g_strRecoveryStatus.Get());
        if (m_pStatus->text() != status) m_pStatus->setText(status);
        return;
    }
    StopTimer();
    if (!g_bRecoveryStopped && !g_bCloseRequested) m_pProgress->setValue(kBarScale);
    if (g_bCloseRequested) {
        if (CMainFrame* f = App()->GetFrame()) f->close();
    } else if (g_bRecoveryStopped) {
        App()->ShiftView(ID_SHIFT_BACK);
    } else if (const std::u16string error = g_strRecoveryError.Get(); !error.empty()) {
        App()->ShiftView(ID_SHIFT_BACK);
        tarnwick::ShowError(this, QString::fromStdU16String(error));
    } else {
        // Only a file that was recovered is offered again (File > Recent Files, the next start).
        tarnwick::NoteRecoveredFile(App()->GetDocument()->GetFileText());
        App()->ShiftView(ID_SHIFT_NEXT);
    }
}

void CRepairingProgressView::OnStop() {
    if (!g_bRecovering) return;
    g_gateRepair.Pause();
    CDlgConformation dlg(this, "Stop the recovery?");
    if (dlg.exec() == QDialog::Accepted) {
        m_pStop->setEnabled(false);
        CInterface2K().SetStopParsing();
        g_bRecoveryStopped = true;
    }
    g_gateRepair.Resume();
}
