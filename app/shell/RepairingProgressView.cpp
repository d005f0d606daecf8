#include "RepairingProgressView.h"

#include "TextColours.h"
#include "MessageBox.h"

#include <QCoreApplication>

#include "CommandIds.h"
#include "Dialogs.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "ViewLayouts.h"
#include "WizardFlags.h"
#include "api/Interface2K.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "kit/KitArtwork.h"

using namespace tarnwick::cmd;

namespace {
const QColor kTextColor(0, 50, 150);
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
    m_pProgress->setRange(0, 100);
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
    m_pProgressWnd = std::make_unique<tarnwick::CQtProgressWindow>(m_pProgress, &g_gateRepair);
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
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    if (CSqlDataContainer* c = App()->GetDocument()->m_pContainer) c->m_pProgressWnd = m_pProgressWnd.get();
    StartTimer();
}

void CRepairingProgressView::OnHideView() { ResetCounters(); }

void CRepairingProgressView::OnTimerTick() {
    const int32_t counts[8] = {CPregressStatus::GetTableCount(), CPregressStatus::GetRecordsCount(),
                               CPregressStatus::GetViewsCount(), CPregressStatus::GetSPCount(),
                               CPregressStatus::GetRulesCount(), CPregressStatus::GetTriggersCount(),
                               CPregressStatus::GetDefaultsCount(), CPregressStatus::GetUserFunctionCount()};
    for (int i = 0; i < 8; ++i) m_pValues[i]->setText(QString::number(counts[i]));
    if (CPregressStatus::GetState() == 1) g_strRecoveryStatus.Set(u"Recovering Data ...");
    if (g_bRecovering) {
        m_pStatus->setText(QString::fromStdU16String(g_strRecoveryStatus.Get()));
        return;
    }
    StopTimer();
    if (g_bCloseRequested) {
        if (CMainFrame* f = App()->GetFrame()) f->close();
    } else if (g_bRecoveryStopped) {
        App()->ShiftView(ID_SHIFT_BACK);
    } else if (const std::u16string error = g_strRecoveryError.Get(); !error.empty()) {
        App()->ShiftView(ID_SHIFT_BACK);
        tarnwick::ShowInformation(this, QString::fromStdU16String(error));
    } else {
        App()->ShiftView(ID_SHIFT_NEXT);
    }
}

void CRepairingProgressView::OnStop() {
    if (!g_bRecovering) return;
    g_gateRepair.Pause();
    CDlgConformation dlg(this);
    if (dlg.exec() == QDialog::Accepted) {
        m_pStop->setEnabled(false);
        CInterface2K().SetStopParsing();
        g_bRecoveryStopped = true;
    }
    g_gateRepair.Resume();
}
