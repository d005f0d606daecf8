#pragma once
// The data pages a search by header finds for one owner (a table whose allocation map is
// broken, an allocation unit no catalog row claims), kept only where they are the owner's now.
// A page keeps its header after it is freed, so where its PFS page is readable that page
// decides. Where the PFS page is lost as well (zeroed, overwritten, or not in the backup) the
// page is judged by itself: it lies in no interval an IAM page of the owner maps (there the
// IAM page has said it is not the owner's), its slot array parses, and most of its rows are not
// rows, byte for byte, of a page taken before it. A page freed after its rows moved (an index
// rebuilt, a file shrunk) keeps them as they were, so of two pages holding the same rows the
// one the maps vouch for wins, and among the others the one of the higher LSN, written last.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "pages/PageId.h"

namespace ferrox {

class CPageReader;
class CPfsMap;

// An interval of pages one IAM page maps, of one owner: its allocation unit's id (2005 and
// later) or 0 (2000, where a table's data pages have one IAM chain).
using STMappedInterval = std::pair<uint64_t, uint64_t>;
constexpr STMappedInterval MappedInterval(uint64_t owner, STPageId page) {
    return {owner, (uint64_t(page.nFile) << 32) | (page.nPage / iam::kPagesPerInterval)};
}

// A data page whose slot array points at records inside its data area: true of every data page
// a server writes in the clear, false of an empty one and of one whose body is garbage or
// encrypted.
bool HasSaneSlots(const uint8_t* page);

class CHeaderFoundPages {
public:
    // mapped: every interval whose IAM page of the owner was read.
    CHeaderFoundPages(const CPageReader& reader, CPfsMap& pfs, std::set<STMappedInterval> mapped);
    CHeaderFoundPages(const CHeaderFoundPages&) = delete;
    CHeaderFoundPages& operator=(const CHeaderFoundPages&) = delete;

    // A data page whose header names the owner (owner as MappedInterval takes it).
    void Offer(STPageId page, uint64_t owner = 0);
    // The pages taken, in page order: those the PFS marks in use and those judged by
    // themselves. held: the pages the owner has already; their rows count as taken.
    std::vector<STPageId> Finish(const std::vector<STPageId>& held);
    // Pages left out as stale copies of rows other pages hold.
    size_t GetStalePages() const { return m_nStale; }

private:
    const CPageReader& m_reader;
    CPfsMap& m_pfs;
    std::set<STMappedInterval> m_mapped;
    std::vector<STPageId> m_taken;
    std::vector<STPageId> m_judged;
    size_t m_nStale = 0;
};

}  // namespace ferrox
