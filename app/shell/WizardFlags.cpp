#include "WizardFlags.h"

#include <chrono>

namespace tarnwick {

void CGuardedString::Set(const std::u16string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strText = text;
}

void CGuardedString::Append(const std::u16string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strText += text;
}

std::u16string CGuardedString::Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strText;
}

void CAutoResetEvent::Signal() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSignalled = true;
    }
    m_cv.notify_one();
}

void CAutoResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bSignalled; });
    m_bSignalled = false;
}

bool CAutoResetEvent::WaitFor(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bSignalled; }))
        return false;
    m_bSignalled = false;
    return true;
}

void CAutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignalled = false;
}

void CWorkerGate::Pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPaused = true;
}

void CWorkerGate::Resume() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPaused = false;
    }
    m_cv.notify_all();
}

void CWorkerGate::WaitIfPaused() {
    if (!m_bPaused.load()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bPaused) ++m_nHolds;
    m_cv.wait(lock, [this] { return !m_bPaused.load(); });
}

void ResetWizardFlags() {
    g_bRecovering = false;
    g_bRecoveryStopped = false;
    g_strRecoveryStatus.Clear();
    g_strRecoveryError.Clear();
    g_bSaving = false;
    g_bLoadingRecords = false;
    g_bStopLoading = false;
    g_nLoadRequest = 0;
    g_evLoadRecords.Reset();
    g_bCloseRequested = false;
    g_bAskBeforeClose = true;
    g_bLoadsCancelled = false;
    g_gateRepair.Resume();
    g_gateSave.Resume();
    g_gateLoad.Resume();
}

}  // namespace tarnwick

std::atomic<bool> g_bRecovering{false};
std::atomic<bool> g_bRecoveryStopped{false};
tarnwick::CGuardedString g_strRecoveryStatus;
tarnwick::CGuardedString g_strRecoveryError;
std::atomic<bool> g_bLoadingRecords{false};
std::atomic<bool> g_bStopLoading{false};
std::atomic<int> g_nLoadRequest{0};
tarnwick::CAutoResetEvent g_evLoadRecords;
std::atomic<bool> g_bCloseRequested{false};
std::atomic<bool> g_bAskBeforeClose{true};
std::atomic<bool> g_bLoadsCancelled{false};
std::atomic<int> g_nLoadThreads{0};
tarnwick::CWorkerGate g_gateRepair;
tarnwick::CWorkerGate g_gateSave;
tarnwick::CWorkerGate g_gateLoad;
