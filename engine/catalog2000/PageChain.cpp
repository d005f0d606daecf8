#include "catalog2000/PageChain.h"

#include <unordered_set>

#include "api/EngineFlags.h"
#include "pages/File64.h"
#include "pages/HeaderCensus.h"
#include "pages/PageFormat.h"
#include "pages/PfsMap.h"
#include "records/SqlIAMPageParser.h"

namespace ferrox {

namespace {

// 2005 system base tables carry 0 or 1 in the top bits of their allocation-unit id; a user
// table's pages can show the same small number at offset 24 but carry 256 or more here.
constexpr uint16_t kSystemAllocUnitHiLimit = 256;

uint64_t HeaderOffset(uint32_t pageNumber, uint32_t field) {
    return CFile64::PageOffset(pageNumber) + field;
}

bool OwnerMatches(const STPageHeaderFields& f, uint16_t headerWord, uint32_t objectId, EPageOwner owner) {
    if (f.nHeaderWord != headerWord || f.nSlotCount == 0 || f.nObjectId != objectId) return false;
    return owner != EPageOwner::kSystemAllocUnit || f.nIndexId2005Hi < kSystemAllocUnitHiLimit;
}

// First page in file order with the header word whose owner matches; UINT64_MAX when none
// (or stopped).
uint64_t FindFirstOwnedPage(const CFile64& file, const std::u16string& filePath, uint16_t headerWord,
                            uint32_t objectId, EPageOwner owner) {
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    // A last page cut short counts too, as far as its header is there.
    const uint64_t pages = (file.GetSize() + page::kPageSize - 1) / page::kPageSize;
    for (uint64_t p = 0; p < pages; ++p) {
        if (IsStopRequested()) return UINT64_MAX;
        if (OwnerMatches(CHeaderCensus::ReadFields(census.get(), file, p), headerWord, objectId, owner))
            return p * page::kPageSize;
    }
    return UINT64_MAX;
}

// Follows previous links back from the page while each predecessor lies inside the file and
// names the current page as its next; a damaged loop of links ends at the first repeat.
uint32_t WalkBackToHead(const CFile64& file, uint32_t start) {
    const uint64_t size = file.GetSize();
    const uint64_t maxSteps = file.GetPageCount();
    std::unordered_set<uint32_t> visited{start};
    uint32_t current = start;
    for (uint64_t step = 0; step < maxSteps; ++step) {
        if (IsStopRequested()) return current;
        const uint32_t previous = file.ReadU32(HeaderOffset(current, page::kPrevPage));
        if (previous == 0 || CFile64::PageOffset(previous) >= size) break;
        if (file.ReadU32(HeaderOffset(previous, page::kNextPage)) != current) break;
        if (!visited.insert(previous).second) break;
        current = previous;
    }
    return current;
}

// The IAM page of a broken chain may be lost as well: every data page whose header names the
// object and that the PFS pages still mark in use is the object's (freed pages keep their
// headers, so they are left out).
void AddOwnedDataPages(CSqlTable* table, const CFile64& file, const std::u16string& filePath, EPageOwner owner) {
    CPfsMap allocation(file);
    CPageList& pages = table->GetPageList();
    // Tables without rows have no chain at all: the recovery's census spares a read of the
    // whole file for each of them.
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    const uint32_t count = file.GetPageCount();
    for (uint32_t p = 0; p < count; ++p) {
        if (IsStopRequested()) return;
        if (OwnerMatches(CHeaderCensus::ReadFields(census.get(), file, p), page::kDataPage, table->GetId(), owner) &&
            allocation.IsAllocated(p))
            pages.AddUnique(p);
    }
}

}  // namespace

uint32_t LocateFirstPage(uint16_t headerWord, uint32_t objectId, const std::u16string& filePath,
                         EPageOwner owner) {
    if (IsStopRequested()) return 0;
    CFile64 file;
    if (!file.Open(filePath) || file.GetSize() == 0) return 0;
    const uint64_t match = FindFirstOwnedPage(file, filePath, headerWord, objectId, owner);
    if (match == UINT64_MAX || IsStopRequested()) return 0;
    const uint32_t head = WalkBackToHead(file, static_cast<uint32_t>(match >> page::kPageShift));
    if (IsStopRequested()) return 0;
    return head;
}

bool CollectPageChain(CSqlTable* table, const std::u16string& filePath, EPageOwner owner, uint32_t* brokenLinkOut) {
    if (!table) return false;
    CPageList& pages = table->GetPageList();
    bool broken = pages.IsEmpty() || pages.GetAt(0) == 0;
    uint32_t brokenLink = 0;
    if (IsStopRequested()) return false;
    CFile64 file;
    if (!file.Open(filePath)) return false;
    const uint64_t size = file.GetSize();

    if (!broken) {
        // A chain never has more pages than the file, and a link back to a page already
        // taken means damage: both end the walk as a break, so the IAM chain fills in.
        const uint64_t maxPages = file.GetPageCount();
        std::unordered_set<uint32_t> visited;
        uint32_t current = pages.GetAt(0);
        size_t i = 0;
        for (;;) {
            if (IsStopRequested()) return false;
            const uint64_t offset = CFile64::PageOffset(current);
            const bool usable = offset < size && i < maxPages &&
                                file.ReadU16(offset + page::kHeaderWord) == page::kDataPage &&
                                visited.insert(current).second;
            if (!usable) {
                pages.SetSize(i + 1);
                pages.SetAt(i, 0);
                broken = true;
                // A link to a page of the file of no known kind: that page was lost (zeroed or
                // overwritten). Kept in the list so the decoder counts it; the PFS byte
                // still decides whether it held anything.
                if (offset < size && i > 0 && !page::IsKnownPageKind(file.ReadU16(offset + page::kHeaderWord)))
                    brokenLink = current;
                break;
            }
            pages.SetSize(i + 1);
            pages.SetAt(i, current);
            current = file.ReadU32(offset + page::kNextPage);
            ++i;
            if (current == 0) break;
        }
    }
    file.Close();

    if (broken) {
        table->SetFirstIAMPage(LocateFirstPage(page::kIamPage, table->GetId(), filePath, owner));
        CSqlIAMPageParser().ReadIAMPages(table, filePath);
        if (IsStopRequested() || !file.Open(filePath)) return !IsStopRequested();
        AddOwnedDataPages(table, file, filePath, owner);
        if (brokenLink != 0) pages.AddUnique(brokenLink);
    }
    if (brokenLinkOut) *brokenLinkOut = brokenLink;
    return true;
}

void NoteBrokenLink(CSqlTable* table, const std::u16string& filePath, uint32_t brokenLink) {
    if (!table || brokenLink == 0) return;
    CFile64 file;
    if (!file.Open(filePath) || !file.PageInside(brokenLink)) return;
    // The decoder counted it already when the PFS page marks it in use.
    if (!CPfsMap(file).IsKnownAllocated(brokenLink)) table->NotePageNotData();
}

}  // namespace ferrox
