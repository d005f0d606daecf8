#pragma once
// Which pages the file's PFS pages mark allocated. A page a table freed (an index rebuilt, rows
// deleted) keeps its header, owner included, so a search by header alone takes such stale pages
// as the table's and gives their old rows twice; the PFS byte of the page says whether it is
// still in use.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pages/PageId.h"
#include "platform/FerroxExport.h"

namespace ferrox {

class CPageReader;

class CPfsMap {
public:
    explicit CPfsMap(const CPageReader& reader) : m_reader(reader) {}
    CPfsMap(const CPfsMap&) = delete;
    CPfsMap& operator=(const CPfsMap&) = delete;

    // False only when the page's PFS page is readable and marks it free: where the map itself
    // is lost, nothing says the page is not in use.
    bool IsAllocated(STPageId page);
    // True only when the page's PFS page is readable and marks it allocated.
    bool IsKnownAllocated(STPageId page);
    // True when the page's PFS page cannot say (unreadable, zeroed, overwritten, or not held).
    bool IsLost(STPageId page);

private:
    // Each file has PFS pages of its own, in the same places.
    const std::vector<uint8_t>* Interval(STPageId pfsPage);

    const CPageReader& m_reader;
    // PFS page (its key) -> its bytes, empty when the page is no readable PFS page.
    std::unordered_map<uint64_t, std::vector<uint8_t>> m_intervals;
};

// The pages the PFS pages mark in use whose header is of no page kind the server writes: pages
// zeroed or overwritten after the server wrote them, file by file in page order. Takes the
// header words from the census of path when a scope holds one, else reads each file once from
// start to end; stopped() is asked between runs of pages and ends the scan early.
FERROXU_API std::vector<STPageId> FindWreckedPages(const CPageReader& reader, const std::u16string& path,
                                                   bool (*stopped)());

// Pages past the end of the file that the last PFS page inside it marks in use: a file cut
// short (an undamaged file's PFS marks nothing past its end). *last receives the highest one.
FERROXU_API uint32_t CountAllocatedPastEnd(const CPageReader& reader, uint16_t file, uint32_t* last);

}  // namespace ferrox
