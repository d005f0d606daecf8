#include "QtProgressWindow.h"

#include <QThread>

#include "WizardFlags.h"

namespace tarnwick {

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
    Deliver([lower, upper](QProgressBar* bar) { bar->setRange(lower, upper); });
}

void CQtProgressWindow::SetPos(int32_t pos) {
    Deliver([pos](QProgressBar* bar) { bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum())); });
}

}  // namespace tarnwick
