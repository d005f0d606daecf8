#include "api/PregressStatus.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_nState{0};
std::atomic<int32_t> g_nTableCount{0};
std::atomic<int32_t> g_nRecordsCount{0};
std::atomic<int32_t> g_nViewsCount{0};
std::atomic<int32_t> g_nSPCount{0};
std::atomic<int32_t> g_nRulesCount{0};
std::atomic<int32_t> g_nTriggersCount{0};
std::atomic<int32_t> g_nDefaultsCount{0};
std::atomic<int32_t> g_nUserFunctionCount{0};
std::atomic<int64_t> g_nPagesToRead{0};
std::atomic<int64_t> g_nPagesRead{0};
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

int32_t CPregressStatus::GetState() { return g_nState.load(kRelaxed); }
int32_t CPregressStatus::GetTableCount() { return g_nTableCount.load(kRelaxed); }
int32_t CPregressStatus::GetRecordsCount() { return g_nRecordsCount.load(kRelaxed); }
int32_t CPregressStatus::GetViewsCount() { return g_nViewsCount.load(kRelaxed); }
int32_t CPregressStatus::GetSPCount() { return g_nSPCount.load(kRelaxed); }
int32_t CPregressStatus::GetRulesCount() { return g_nRulesCount.load(kRelaxed); }
int32_t CPregressStatus::GetTriggersCount() { return g_nTriggersCount.load(kRelaxed); }
int32_t CPregressStatus::GetDefaultsCount() { return g_nDefaultsCount.load(kRelaxed); }
int32_t CPregressStatus::GetUserFunctionCount() { return g_nUserFunctionCount.load(kRelaxed); }

void CPregressStatus::SetState(int32_t v) { g_nState.store(v, kRelaxed); }
void CPregressStatus::SetTableCount(int32_t v) { g_nTableCount.store(v, kRelaxed); }
void CPregressStatus::SetRecordsCount(int32_t v) { g_nRecordsCount.store(v, kRelaxed); }
void CPregressStatus::SetViewsCount(int32_t v) { g_nViewsCount.store(v, kRelaxed); }
void CPregressStatus::SetSPCount(int32_t v) { g_nSPCount.store(v, kRelaxed); }
void CPregressStatus::SetRulesCount(int32_t v) { g_nRulesCount.store(v, kRelaxed); }
void CPregressStatus::SetTriggersCount(int32_t v) { g_nTriggersCount.store(v, kRelaxed); }
void CPregressStatus::SetDefaultsCount(int32_t v) { g_nDefaultsCount.store(v, kRelaxed); }
void CPregressStatus::SetUserFunctionCount(int32_t v) { g_nUserFunctionCount.store(v, kRelaxed); }

int64_t CPregressStatus::GetPagesToRead() { return g_nPagesToRead.load(kRelaxed); }
int64_t CPregressStatus::GetPagesRead() { return g_nPagesRead.load(kRelaxed); }
void CPregressStatus::SetPagesToRead(int64_t v) { g_nPagesToRead.store(v, kRelaxed); }
void CPregressStatus::SetPagesRead(int64_t v) { g_nPagesRead.store(v, kRelaxed); }
void CPregressStatus::AddPagesRead(int64_t n) { g_nPagesRead.fetch_add(n, kRelaxed); }
