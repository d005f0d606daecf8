// Interim page-chain locator used until the shared one of the 2000 reader is in place.
#include <unordered_set>

#include "api/EngineFlags.h"
#include "catalog2000/PageChain.h"
#include "pages/File64.h"
#include "records/SqlIAMPageParser.h"

namespace ferrox {
namespace {

constexpr uint16_t kFirstUserAllocUnitHi = 256;

bool OwnerMatches(const CFile64& file, uint32_t page, uint32_t objectId, EPageOwner owner) {
    const uint64_t offset = CFile64::PageOffset(page);
    if (file.ReadU32(offset + page::kObjectId) != objectId) return false;
    return owner == EPageOwner::kObjectId || file.ReadU16(offset + page::kIndexId2005Hi) < kFirstUserAllocUnitHi;
}

}  // namespace

uint32_t LocateFirstPage(uint16_t headerWord, uint32_t objectId, const std::u16string& filePath, EPageOwner owner) {
    if (IsStopRequested()) return 0;
    CFile64 file;
    if (!file.Open(filePath)) return 0;
    const uint32_t pages = file.GetPageCount();
    uint32_t match = 0;
    bool found = false;
    for (uint32_t p = 0; p < pages && !found; ++p) {
        if (IsStopRequested()) return 0;
        if (file.ReadHeaderWord(p) != headerWord) continue;
        if (file.ReadU16(CFile64::PageOffset(p) + page::kSlotCount) == 0) continue;
        if (OwnerMatches(file, p, objectId, owner)) {
            match = p;
            found = true;
        }
    }
    if (!found) return 0;
    std::unordered_set<uint32_t> visited{match};
    uint32_t cur = match;
    for (;;) {
        if (IsStopRequested()) return 0;
        const uint32_t prev = file.ReadU32(CFile64::PageOffset(cur) + page::kPrevPage);
        if (prev == 0 || prev >= pages || visited.count(prev)) break;
        if (file.ReadU32(CFile64::PageOffset(prev) + page::kNextPage) != cur) break;
        visited.insert(prev);
        cur = prev;
    }
    return cur;
}

bool CollectPageChain(CSqlTable* table, const std::u16string& filePath, EPageOwner owner) {
    if (!table) return false;
    CPageList& list = table->GetPageList();
    bool broken = list.IsEmpty() || list.GetAt(0) == 0;
    if (IsStopRequested()) return false;
    {
        CFile64 file;
        if (!file.Open(filePath)) return false;
        if (!broken) {
            const uint32_t pages = file.GetPageCount();
            std::unordered_set<uint32_t> visited;
            uint32_t p = list.GetAt(0);
            size_t i = 0;
            for (;;) {
                if (IsStopRequested()) return false;
                if (p >= pages || file.ReadHeaderWord(p) != page::kDataPage || !visited.insert(p).second) {
                    list.SetSize(i + 1);
                    list.SetAt(i, 0);
                    broken = true;
                    break;
                }
                list.SetSize(i + 1);
                list.SetAt(i, p);
                p = file.ReadU32(CFile64::PageOffset(p) + page::kNextPage);
                ++i;
                if (p == 0) break;
            }
        }
    }
    if (broken) {
        table->SetFirstIAMPage(LocateFirstPage(page::kIamPage, table->GetId(), filePath, owner));
        CSqlIAMPageParser().ReadIAMPages(table, filePath);
    }
    return true;
}

}  // namespace ferrox
