#pragma once
// The engine's and the export's progress receiver. Calls come on the worker thread. While the
// user is asked whether to stop, the worker is held here at its next report. A receiver made
// with a bar delivers each call to it on the GUI thread before the call returns, in the order
// sent (the GUI thread never waits for a worker, so this cannot deadlock); one made without
// a bar only keeps the step reached, which a view reads on its timer to place its own bar.
#include <QPointer>
#include <QProgressBar>
#include <atomic>
#include <functional>

#include "api/ProgressWindow.h"

namespace tarnwick {

class CWorkerGate;

class CQtProgressWindow : public CProgressWindow {
public:
    CQtProgressWindow(QProgressBar* bar, CWorkerGate* gate) : m_pBar(bar), m_pGate(gate) {}
    explicit CQtProgressWindow(CWorkerGate* gate) : m_pGate(gate) {}
    void SetRange(int32_t lower, int32_t upper) override;
    void SetPos(int32_t pos) override;
    // The step last reported as a share of its range, 0 to 1.
    double GetStepFraction() const;
    void ResetSteps();

    // Tests: called on the worker at each position report, before the gate, with the position
    // and the range's upper bound; a test pauses the gate there to hold the worker at a step.
    static void SetReportHookForTesting(std::function<void(int32_t pos, int32_t upper)> hook);

private:
    void Deliver(const std::function<void(QProgressBar*)>& fn);
    QPointer<QProgressBar> m_pBar;
    CWorkerGate* m_pGate;
    std::atomic<int32_t> m_nLower{0};
    std::atomic<int32_t> m_nUpper{0};
    std::atomic<int32_t> m_nPos{0};
};

}  // namespace tarnwick
