#pragma once
// Process-wide state shared by the GUI thread and the workers. Each flag is written by one
// side and polled by the other, so every one is an atomic word; the two status strings are
// replaced while a timer reads them, so they carry their own lock.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace tarnwick {

// A string one thread writes and another reads; a read never sees a half-replaced value.
class CGuardedString {
public:
    void Set(const std::u16string& text);
    void Append(const std::u16string& text);
    std::u16string Get() const;
    void Clear() { Set(std::u16string()); }

private:
    mutable std::mutex m_mutex;
    std::u16string m_strText;
};

// Auto-reset event: Signal releases exactly one waiter (or the next one to come), and the
// wait takes the signal with it.
class CAutoResetEvent {
public:
    void Signal();
    void Wait();
    // For tests and shutdown: false when nothing was signalled within the time.
    bool WaitFor(int milliseconds);
    void Reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bSignalled = false;
};

// Holds a worker at its next poll while the GUI asks the user whether to stop it. The GUI
// only sets and clears the flag; it never waits for the worker, so no deadlock can arise.
class CWorkerGate {
public:
    void Pause();
    void Resume();
    bool IsPaused() const { return m_bPaused.load(); }
    // Called by the worker at each poll of its stop flag; returns once the gate is open.
    void WaitIfPaused();
    // Tests: how many times a worker has been held at the gate.
    int GetHoldCount() const { return m_nHolds.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_bPaused{false};
    std::atomic<int> m_nHolds{0};
};

}  // namespace tarnwick

extern std::atomic<bool> g_bRecovering;
extern std::atomic<bool> g_bRecoveryStopped;
extern tarnwick::CGuardedString g_strRecoveryStatus;
// Why the last recovery found nothing to show (the file is no SQL Server data file); empty otherwise.
extern tarnwick::CGuardedString g_strRecoveryError;
extern std::atomic<bool> g_bSaving;
extern std::atomic<bool> g_bLoadingRecords;
extern std::atomic<bool> g_bStopLoading;
extern std::atomic<int> g_nLoadRequest;
extern tarnwick::CAutoResetEvent g_evLoadRecords;
extern std::atomic<bool> g_bCloseRequested;
extern std::atomic<bool> g_bAskBeforeClose;
// Raised by Back on the record preview: every queued or late load request ends without
// loading until the preview is shown again.
extern std::atomic<bool> g_bLoadsCancelled;
// Load threads started and not yet ended (waiting for their turn or loading).
extern std::atomic<int> g_nLoadThreads;
// Gates of the three kinds of worker.
extern tarnwick::CWorkerGate g_gateRepair;
extern tarnwick::CWorkerGate g_gateSave;
extern tarnwick::CWorkerGate g_gateLoad;

namespace tarnwick {
// Resets every flag to its start value; tests run the wizard several times in one process.
void ResetWizardFlags();
}
