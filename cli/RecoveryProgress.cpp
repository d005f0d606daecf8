#include "RecoveryProgress.h"

#include "Interrupt.h"
#include "api/Interface2K.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"

namespace tarnwick {

// A stop request also takes effect at the engine's next progress message, on the engine's own
// thread: ParseFile has cleared the stop flag by then, so the request cannot be lost to that.
void CRecoveryProgress::PassOnInterrupt() {
    if (IsInterruptRequested()) CInterface2K().SetStopParsing();
}

void CRecoveryProgress::SetRange(int32_t lower, int32_t upper) {
    PassOnInterrupt();
    m_nUpper.store(upper, std::memory_order_relaxed);
    m_nPos.store(lower, std::memory_order_relaxed);
    // The engine sets its state to 1 only once the catalog phase has succeeded, and the data
    // phase opens with this range message before it touches any table. Every table's record
    // count is then still the catalog's figure; the decoder replaces it table by table, so
    // this is the one moment it can be kept. The call arrives on the engine's thread, which
    // is the only writer of the container, so reading the container here is safe.
    if (!m_bDataPhase.load(std::memory_order_relaxed) && CPregressStatus::GetState() == 1) {
        CaptureCatalogRows();
        m_bDataPhase.store(true, std::memory_order_relaxed);
    }
}

void CRecoveryProgress::SetPos(int32_t pos) {
    PassOnInterrupt();
    m_nPos.store(pos, std::memory_order_relaxed);
}

void CRecoveryProgress::CaptureCatalogRows() {
    m_catalogRows.clear();
    if (!m_pContainer || !m_pContainer->m_pObjectList) return;
    for (CSqlObject* object = m_pContainer->m_pObjectList->m_pHead; object; object = object->m_pNext)
        if (auto* table = dynamic_cast<CSqlTable*>(object)) m_catalogRows[table] = table->GetRecords();
}

}  // namespace tarnwick
