#pragma once
// Which pages the file's PFS pages mark allocated. A page a table freed (an index rebuilt, rows
// deleted) keeps its header, owner included, so a search by header alone takes such stale pages
// as the table's and gives their old rows twice; the PFS byte of the page says whether it is
// still in use.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FerroxExport.h"

class CFile64;

namespace ferrox {

class CPfsMap {
public:
    explicit CPfsMap(const CFile64& file) : m_file(file) {}
    CPfsMap(const CPfsMap&) = delete;
    CPfsMap& operator=(const CPfsMap&) = delete;

    // False only when the page's PFS page is readable and marks it free: where the map itself
    // is lost, nothing says the page is not in use.
    bool IsAllocated(uint32_t page);
    // True only when the page's PFS page is readable and marks it allocated.
    bool IsKnownAllocated(uint32_t page);

private:
    const std::vector<uint8_t>* Interval(uint32_t pfsPage);

    const CFile64& m_file;
    // PFS page -> its bytes, empty when the page is no readable PFS page.
    std::unordered_map<uint32_t, std::vector<uint8_t>> m_intervals;
};

// The pages the PFS pages mark in use whose header is of no page kind the server writes: pages
// zeroed or overwritten after the server wrote them, in page order. Takes the header words from
// the census of path when a scope holds one, else reads the file once from start to end;
// stopped() is asked between runs of pages and ends the scan early.
FERROXU_API std::vector<uint32_t> FindWreckedPages(const CFile64& file, const std::u16string& path,
                                                   bool (*stopped)());

// Pages past the end of the file that the last PFS page inside it marks in use: a file cut
// short (an undamaged file's PFS marks nothing past its end). *last receives the highest one.
FERROXU_API uint32_t CountAllocatedPastEnd(const CFile64& file, uint32_t* last);

}  // namespace ferrox
