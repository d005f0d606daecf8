#include "SavingProgressView.h"

#include "CommandIds.h"
#include "Dialogs.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "SaveBackend.h"
#include "SavingView.h"
#include "ViewLayouts.h"
#include "WizardFlags.h"
#include "kit/KitArtwork.h"
#include "kit/KitFrame.h"

#include <QLocale>
#include <algorithm>

using namespace tarnwick::cmd;

namespace {
// The bar's scale, and the part of it the scripts take; the rows take the rest.
constexpr int kBarScale = 1000;
constexpr int kScriptShare = 50;
constexpr int kSavePeriodMs = 200;

QString Megabytes(uint64_t bytes) { return QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + " MB"; }
}  // namespace

CSavingProgressView::CSavingProgressView(COstrelTarnwickSQLApp* app, QWidget* parent)
    : CWizardView(app, tarnwick::kViewSavingProgress, parent) {
    setObjectName("CSavingProgressView");
    const QFont& font = app->GetUIFont();
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("Progress32786");
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, kBarScale);
    m_pProgress->setValue(0);
    // Not smooth: the bar fills in blocks.
    m_pProgress->setStyleSheet(
        "QProgressBar { border: 1px solid palette(mid); border-radius: 2px; background: palette(base); padding: 2px; }"
        "QProgressBar::chunk { background: rgb(48,140,215); width: 12px; margin-right: 2px; }");
    m_pSteps = new QPlainTextEdit(this);
    m_pSteps->setObjectName("Steps32787");
    m_pSteps->setReadOnly(true);
    m_pSteps->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pSteps->setFont(font);
    m_pStop = new tarnwick::kit::CKitWizardButton("Stop", tarnwick::kit::kButtonStop, ID_STOP, this);
    m_pStop->setFont(font);
    m_pProgressWnd = std::make_unique<tarnwick::CQtProgressWindow>(&g_gateSave);
    SetTimerInterval(kSavePeriodMs);
    RouteClicks(m_pStop, ID_STOP);
}

void CSavingProgressView::LayoutControls(int cx, int cy) {
    const auto l = tarnwick::layout::SavingProgressLayout(cx, cy);
    m_pProgress->setGeometry(l.rcProgress);
    m_pSteps->setGeometry(l.rcSteps);
    m_pStop->setGeometry(l.rcStop);
}

bool CSavingProgressView::HandlesCommand(uint32_t id) const { return id == ID_STOP; }

void CSavingProgressView::OnCommand(uint32_t id) {
    if (id == ID_STOP) OnStop();
}

void CSavingProgressView::OnShowView() {
    m_pStop->setEnabled(true);
    m_pProgress->setValue(0);
    m_pProgressWnd->ResetSteps();
    StartTimer();
}

void CSavingProgressView::OnHideView() {
    if (CMainFrame* f = App()->GetFrame()) f->GetStatusBar()->SetActivity(QString());
}

void CSavingProgressView::UpdateProgress() {
    const tarnwick::STSaveMeasure m = tarnwick::GetSaveMeasure();
    const double rows = m.nBytesToRead > 0 ? double(m.nBytesRead) / double(m.nBytesToRead) : 0.0;
    // Full only once the save has ended: the last files and the report are still to come.
    const int value = std::min(int(kScriptShare * m_pProgressWnd->GetStepFraction() + (kBarScale - kScriptShare) * rows),
                               kBarScale - 1);
    if (value > m_pProgress->value()) m_pProgress->setValue(value);
    const QString activity = m.nBytesRead == 0 ? QString("Saving: writing the scripts ...")
                                                  : QString("Saving: %1 of %2 of recovered rows written out")
                                                        .arg(Megabytes(m.nBytesRead), Megabytes(m.nBytesToRead));
    if (CMainFrame* f = App()->GetFrame()) f->GetStatusBar()->SetActivity(activity);
}

void CSavingProgressView::OnTimerTick() {
    if (g_bSaving) {
        UpdateProgress();
        // The text is written by the save thread; it goes into the box only when it changed,
        // so the box does not flicker or lose its scroll position on every tick.
        QString status = QString::fromStdU16String(tarnwick::GetSavingStatus());
        status.replace("\r\n", "\n");
        if (m_pSteps->toPlainText() != status) m_pSteps->setPlainText(status);
        return;
    }
    StopTimer();
    m_pSteps->clear();
    if (!tarnwick::IsSavingStopped() && tarnwick::GetSaveError().empty()) m_pProgress->setValue(kBarScale);
    if (g_bCloseRequested) {
        if (CMainFrame* f = App()->GetFrame()) f->close();
    } else if (tarnwick::IsSavingStopped()) {
        // Back to the choice as it was typed: the destination stays in the field, not in the
        // settings.
        App()->ShiftView(ID_SHIFT_BACK);
        // The folder left behind is no save: the user learns what is in it.
        if (const std::u16string report = tarnwick::GetStopReport(); !report.empty())
            tarnwick::ShowInformation(this, QString::fromStdU16String(report));
    } else if (const std::u16string error = tarnwick::GetSaveError(); !error.empty()) {
        // Nothing was saved under the name the saved view would show: back to the choice.
        App()->ShiftView(ID_SHIFT_BACK);
        tarnwick::ShowError(this, "The recovered database was not saved: " + QString::fromStdU16String(error));
    } else {
        static_cast<CSavingView*>(App()->GetView(tarnwick::kViewSaving))->RememberDestination();
        App()->ShiftView(ID_SHIFT_NEXT);
    }
}

void CSavingProgressView::OnStop() {
    if (!g_bSaving) return;
    g_gateSave.Pause();
    CDlgConformation dlg(this, "Stop saving?");
    if (dlg.exec() == QDialog::Accepted) {
        m_pStop->setEnabled(false);
        tarnwick::SetSavingStopped(true);
    }
    g_gateSave.Resume();
}
