#include "QtProgressWindow.h"

#include <QThread>
#include <algorithm>
#include <mutex>

#include "WizardFlags.h"

namespace tarnwick {

namespace {
std::mutex g_hookMutex;
std::function<void(int32_t, int32_t)>& ReportHook() {
    static std::function<void(int32_t, int32_t)> hook;
    return hook;
}
}  // namespace

void CQtProgressWindow::SetReportHookForTesting(std::function<void(int32_t pos, int32_t upper)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    ReportHook() = std::move(hook);
}

void CQtProgressWindow::Deliver(const std::function<void(QProgressBar*)>& fn) {
    if (m_pGate) m_pGate->WaitIfPaused();
    QProgressBar* bar = m_pBar.data();
    if (!bar) return;
    if (QThread::currentThread() == bar->thread()) {
        fn(bar);
        return;
    }
    QPointer<QProgressBar> guard(bar);
    QMetaObject::invokeMethod(
        bar, [guard, fn] {
            if (guard) fn(guard.data());
        },
        Qt::BlockingQueuedConnection);
}

void CQtProgressWindow::SetRange(int32_t lower, int32_t upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
    Deliver([lower, upper](QProgressBar* bar) { bar->setRange(lower, upper); });
}

void CQtProgressWindow::SetPos(int32_t pos) {
    m_nPos = pos;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (ReportHook()) ReportHook()(pos, m_nUpper.load());
    }
    Deliver([pos](QProgressBar* bar) { bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum())); });
}

double CQtProgressWindow::GetStepFraction() const {
    const int32_t lower = m_nLower.load(), upper = m_nUpper.load();
    if (upper <= lower) return 0.0;
    return std::clamp(double(m_nPos.load() - lower) / double(upper - lower), 0.0, 1.0);
}

void CQtProgressWindow::ResetSteps() {
    m_nLower = 0;
    m_nUpper = 0;
    m_nPos = 0;
}

}  // namespace tarnwick
