#pragma once
// Ctrl+C and SIGTERM during a recovery. The handler may only touch a lock-free atomic; the
// polling thread turns the request into the engine's stop flag.
namespace tarnwick {

void RequestInterrupt();
bool IsInterruptRequested();
void ClearInterrupt();

// Installs the SIGINT and SIGTERM handlers for its lifetime and restores the previous ones.
class CInterruptGuard {
public:
    CInterruptGuard();
    ~CInterruptGuard();
    CInterruptGuard(const CInterruptGuard&) = delete;
    CInterruptGuard& operator=(const CInterruptGuard&) = delete;

private:
    struct STSaved;
    STSaved* m_pSaved;
};

}  // namespace tarnwick
