#pragma once
// The engine's and the export's progress receiver for a Qt progress bar. Calls come on the
// worker thread; each is delivered to the bar on the GUI thread before the call returns, in
// the order sent. The GUI thread never waits for a worker, so this cannot deadlock. While
// the user is asked whether to stop, the worker is held here at its next report.
#include <QPointer>
#include <QProgressBar>

#include "api/ProgressWindow.h"

namespace tarnwick {

class CWorkerGate;

class CQtProgressWindow : public CProgressWindow {
public:
    CQtProgressWindow(QProgressBar* bar, CWorkerGate* gate) : m_pBar(bar), m_pGate(gate) {}
    void SetRange(int32_t lower, int32_t upper) override;
    void SetPos(int32_t pos) override;

private:
    void Deliver(const std::function<void(QProgressBar*)>& fn);
    QPointer<QProgressBar> m_pBar;
    CWorkerGate* m_pGate;
};

}  // namespace tarnwick
