#pragma once
// The command line's receiver of the engine's progress messages. It also keeps the one figure
// the engine overwrites: each table's record count as the catalog gave it.
#include <atomic>
#include <cstdint>

#include "api/ProgressWindow.h"


namespace tarnwick {

class CRecoveryProgress : public CProgressWindow {
public:

    void SetRange(int32_t lower, int32_t upper) override;
    void SetPos(int32_t pos) override;

    // Read from the polling thread while the engine runs.
    bool IsDataPhase() const { return m_bDataPhase.load(std::memory_order_relaxed); }
    int32_t GetUpper() const { return m_nUpper.load(std::memory_order_relaxed); }
    int32_t GetPos() const { return m_nPos.load(std::memory_order_relaxed); }

private:
    void PassOnInterrupt();

    std::atomic<bool> m_bDataPhase{false};
    std::atomic<int32_t> m_nUpper{0};
    std::atomic<int32_t> m_nPos{0};
};

}  // namespace tarnwick
