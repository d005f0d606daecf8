#include "catalog2000/PageChain.h"

#include <set>
#include <unordered_set>
#include <vector>

#include "api/EngineFlags.h"
#include "pages/HeaderCensus.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"
#include "pages/PfsMap.h"
#include "records/HeaderFoundPages.h"
#include "records/SqlIAMPageParser.h"

namespace ferrox {

namespace {

// 2005 system base tables carry 0 or 1 in the top bits of their allocation-unit id; a user
// table's pages can show the same small number at offset 24 but carry 256 or more here.
constexpr uint16_t kSystemAllocUnitHiLimit = 256;

bool OwnerMatches(const STPageHeaderFields& f, uint16_t headerWord, uint32_t objectId, EPageOwner owner) {
    if (f.nHeaderWord != headerWord || f.nSlotCount == 0 || f.nObjectId != objectId) return false;
    return owner != EPageOwner::kSystemAllocUnit || f.nIndexId2005Hi < kSystemAllocUnitHiLimit;
}

// First page, file by file in file order, with the header word whose owner matches; null when
// none (or stopped).
STPageId FindFirstOwnedPage(const CPageReader& reader, const std::u16string& filePath, uint16_t headerWord,
                            uint32_t objectId, EPageOwner owner) {
    STHeaderQuestion question;
    question.match = [=](const STPageHeaderFields& f) { return OwnerMatches(f, headerWord, objectId, owner); };
    // A last page cut short counts too, as far as its header is there.
    question.bPartialLastPage = true;
    return CHeaderCensus::FindFirst(filePath, reader, question);
}

// Follows previous links back from the page while each predecessor lies inside its file and
// names the current page as its next; a damaged loop of links ends at the first repeat.
STPageId WalkBackToHead(const CPageReader& reader, STPageId start) {
    uint64_t maxSteps = 0;
    for (uint16_t file : reader.GetFileIds()) maxSteps += reader.GetPageCount(file);
    std::unordered_set<uint64_t> visited{start.GetKey()};
    STPageId current = start;
    for (uint64_t step = 0; step < maxSteps; ++step) {
        if (IsStopRequested()) return current;
        const STPageId previous = reader.ReadPageId(current, page::kPrevPage);
        if (previous.IsNull() || reader.Locate(previous) == EPageState::kNoFile ||
            previous.GetOffset() >= reader.GetSize(previous.nFile))
            break;
        if (reader.ReadPageId(previous, page::kNextPage) != current) break;
        if (!visited.insert(previous.GetKey()).second) break;
        current = previous;
    }
    return current;
}

// The IAM page of a broken chain may be lost as well: every data page whose header names the
// object and that is the object's now (CHeaderFoundPages: in use by its PFS page, or where
// that is lost too, no stale copy of rows it has) is the object's.
void AddOwnedDataPages(CSqlTable* table, const CPageReader& reader, const std::u16string& filePath, EPageOwner owner,
                       const std::set<STMappedInterval>& mapped) {
    CPfsMap allocation(reader);
    CHeaderFoundPages found(reader, allocation, mapped);
    CPageList& pages = table->GetPageList();
    // Tables without rows have no chain at all: the recovery's census spares a read of the
    // whole database for each of them.
    STHeaderQuestion question;
    const uint32_t id = table->GetId();
    question.match = [=](const STPageHeaderFields& f) { return OwnerMatches(f, page::kDataPage, id, owner); };
    const bool walked =
        CHeaderCensus::ForEachMatch(filePath, reader, question, [&](STPageId page, const STPageHeaderFields& f) {
            if (pages.Contains(page)) return;
            found.Offer(page, owner == EPageOwner::kSystemAllocUnit
                                  ? page::AllocUnitIdOfHeader(f.nIndexId2005Hi, f.nObjectId)
                                  : 0);
        });
    if (!walked) return;
    std::vector<STPageId> listed;
    for (STPageId listedPage : pages.GetPages())
        if (!listedPage.IsNull()) listed.push_back(listedPage);
    for (STPageId taken : found.Finish(listed)) pages.AddUnique(taken);
}

}  // namespace

STPageId LocateFirstPage(uint16_t headerWord, uint32_t objectId, const std::u16string& filePath, EPageOwner owner) {
    if (IsStopRequested()) return {};
    CPageReader reader;
    if (!reader.Open(filePath) || reader.GetSize() == 0) return {};
    const STPageId match = FindFirstOwnedPage(reader, filePath, headerWord, objectId, owner);
    if (match.IsNull() || IsStopRequested()) return {};
    const STPageId head = WalkBackToHead(reader, match);
    if (IsStopRequested()) return {};
    return head;
}

bool CollectPageChain(CSqlTable* table, const std::u16string& filePath, EPageOwner owner, STPageId* brokenLinkOut) {
    if (!table) return false;
    CPageList& pages = table->GetPageList();
    bool broken = pages.IsEmpty() || pages.GetAt(0).IsNull();
    STPageId brokenLink;
    if (IsStopRequested()) return false;
    CPageReader reader;
    if (!reader.Open(filePath)) return false;

    // A head that still names a page before it lost that page (unreadable, zeroed, or not in
    // the backup): what the chain held before the head comes from the IAM chain and headers,
    // and a lost page of the file is named.
    const STPageId before = broken ? STPageId{} : reader.ReadPageId(pages.GetAt(0), page::kPrevPage);
    if (!before.IsNull()) {
        broken = true;
        if (reader.PageInside(before) && !page::IsKnownPageKind(reader.ReadHeaderWord(before))) brokenLink = before;
    }
    if (!pages.IsEmpty() && !pages.GetAt(0).IsNull()) {
        // A chain never has more pages than the database, and a link back to a page already
        // taken means damage: both end the walk as a break, so the IAM chain fills in.
        uint64_t maxPages = 0;
        for (uint16_t file : reader.GetFileIds()) maxPages += reader.GetPageCount(file);
        std::unordered_set<uint64_t> visited;
        STPageId current = pages.GetAt(0);
        size_t i = 0;
        for (;;) {
            if (IsStopRequested()) return false;
            const bool inFile = reader.Locate(current) != EPageState::kNoFile &&
                                current.GetOffset() < reader.GetSize(current.nFile);
            const bool usable = inFile && i < maxPages && reader.ReadHeaderWord(current) == page::kDataPage &&
                                visited.insert(current.GetKey()).second;
            if (!usable) {
                pages.SetSize(i + 1);
                pages.SetAt(i, STPageId{});
                broken = true;
                // A link to a page of the file of no known kind: that page was lost (zeroed or
                // overwritten). Kept in the list so the decoder counts it; the PFS byte
                // still decides whether it held anything.
                if (inFile && i > 0 && !page::IsKnownPageKind(reader.ReadHeaderWord(current))) brokenLink = current;
                break;
            }
            pages.SetSize(i + 1);
            pages.SetAt(i, current);
            current = reader.ReadPageId(current, page::kNextPage);
            ++i;
            if (current.IsNull()) break;
        }
    }

    if (broken) {
        table->SetFirstIAMPage(LocateFirstPage(page::kIamPage, table->GetId(), filePath, owner));
        CSqlIAMPageParser iam;
        iam.ReadIAMPages(table, filePath);
        if (IsStopRequested()) return false;
        AddOwnedDataPages(table, reader, filePath, owner, iam.GetMappedIntervals());
        if (!brokenLink.IsNull()) pages.AddUnique(brokenLink);
    }
    if (brokenLinkOut) *brokenLinkOut = brokenLink;
    return true;
}

void NoteBrokenLink(CSqlTable* table, const std::u16string& filePath, STPageId brokenLink) {
    if (!table || brokenLink.IsNull()) return;
    CPageReader reader;
    if (!reader.Open(filePath) || !reader.PageInside(brokenLink)) return;
    // The decoder counted it already when the PFS page marks it in use.
    if (!CPfsMap(reader).IsKnownAllocated(brokenLink)) table->NotePageNotData();
}

}  // namespace ferrox
