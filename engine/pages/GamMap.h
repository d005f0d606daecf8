#pragma once
// Which extents the file's GAM pages mark free. A table that is truncated or dropped gives its
// uniform extents back in the GAM; their pages keep their old headers and rows.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pages/PageId.h"

namespace ferrox {

class CPageReader;

class CGamMap {
public:
    explicit CGamMap(const CPageReader& reader) : m_reader(reader) {}
    CGamMap(const CGamMap&) = delete;
    CGamMap& operator=(const CGamMap&) = delete;

    // True only when the page's GAM page is readable and marks its extent free.
    bool IsExtentFree(STPageId page);

private:
    // Each file has GAM pages of its own, in the same places.
    const std::vector<uint8_t>* Interval(STPageId gamPage);

    const CPageReader& m_reader;
    // GAM page (its key) -> its bitmap bytes, empty when the page is no readable GAM page.
    std::unordered_map<uint64_t, std::vector<uint8_t>> m_intervals;
};

// The extent bitmap of a GAM page (a set bit: the extent is free); false when the page is no
// readable GAM page.
bool GamBitmapOfPage(const uint8_t* page, std::vector<uint8_t>* out);

}  // namespace ferrox
