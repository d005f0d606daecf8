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
    // The engine sets its state to 1 only once the catalog phase has succeeded; the range
    // message that follows opens the data phase.
    if (CPregressStatus::GetState() == 1) m_bDataPhase.store(true, std::memory_order_relaxed);
}

void CRecoveryProgress::SetPos(int32_t pos) {
    PassOnInterrupt();
    m_nPos.store(pos, std::memory_order_relaxed);
}

}  // namespace tarnwick
