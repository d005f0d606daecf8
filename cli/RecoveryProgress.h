#pragma once
// The command line's receiver of the engine's progress messages. It also keeps the one figure
// the engine overwrites: each table's record count as the catalog gave it.
#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "api/ProgressWindow.h"

class CSqlDataContainer;
class CSqlTable;

namespace tarnwick {

class CRecoveryProgress : public CProgressWindow {
public:
    explicit CRecoveryProgress(CSqlDataContainer* container) : m_pContainer(container) {}

    void SetRange(int32_t lower, int32_t upper) override;
    void SetPos(int32_t pos) override;

    // Read from the polling thread while the engine runs.
    bool IsDataPhase() const { return m_bDataPhase.load(std::memory_order_relaxed); }
    int32_t GetUpper() const { return m_nUpper.load(std::memory_order_relaxed); }
    int32_t GetPos() const { return m_nPos.load(std::memory_order_relaxed); }

    // Valid once the engine's thread has been joined.
    const std::unordered_map<const CSqlTable*, uint64_t>& GetCatalogRows() const { return m_catalogRows; }

private:
    void PassOnInterrupt();
    void CaptureCatalogRows();

    CSqlDataContainer* m_pContainer;
    std::atomic<bool> m_bDataPhase{false};
    std::atomic<int32_t> m_nUpper{0};
    std::atomic<int32_t> m_nPos{0};
    std::unordered_map<const CSqlTable*, uint64_t> m_catalogRows;
};

}  // namespace tarnwick
