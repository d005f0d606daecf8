#include "Interrupt.h"

#include <signal.h>

#include <atomic>

namespace tarnwick {

namespace {

std::atomic<bool> g_bInterruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnInterruptSignal(int) { g_bInterruptRequested.store(true, std::memory_order_relaxed); }

}  // namespace

void RequestInterrupt() { g_bInterruptRequested.store(true, std::memory_order_relaxed); }
bool IsInterruptRequested() { return g_bInterruptRequested.load(std::memory_order_relaxed); }
void ClearInterrupt() { g_bInterruptRequested.store(false, std::memory_order_relaxed); }

struct CInterruptGuard::STSaved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

CInterruptGuard::CInterruptGuard() : m_pSaved(new STSaved) {
    struct sigaction action {};
    action.sa_handler = OnInterruptSignal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C lands here as well: the run still ends through the stop flag, so the
    // container is deleted and the work folder left clean.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, &m_pSaved->interrupt);
    ::sigaction(SIGTERM, &action, &m_pSaved->terminate);
}

CInterruptGuard::~CInterruptGuard() {
    ::sigaction(SIGINT, &m_pSaved->interrupt, nullptr);
    ::sigaction(SIGTERM, &m_pSaved->terminate, nullptr);
    delete m_pSaved;
}

}  // namespace tarnwick
