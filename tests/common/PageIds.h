#pragma once
// Page ids in the tests: most fixtures are one data file, so pages are named by their number
// in the primary file, and lists of page ids compared as such numbers.
#include <cstdint>
#include <ostream>
#include <vector>

#include "pages/PageId.h"

namespace ferrox {
// Failed expectations name pages as the server does.
inline void PrintTo(const STPageId& id, std::ostream* os) { *os << "(" << id.nFile << ":" << id.nPage << ")"; }
}  // namespace ferrox

namespace pageids {

// Page n of the primary file.
inline ferrox::STPageId P(uint32_t n) { return ferrox::STPageId::Primary(n); }

// The numbers of primary-file pages; a null entry is 0 and a page of any other file
// UINT32_MAX, so that a page taken from the wrong file fails the comparison.
inline std::vector<uint32_t> PageNumbers(const std::vector<ferrox::STPageId>& ids) {
    std::vector<uint32_t> numbers;
    numbers.reserve(ids.size());
    for (const ferrox::STPageId& id : ids)
        numbers.push_back(id.IsNull() ? 0 : id.nFile == ferrox::kPrimaryFile ? id.nPage : UINT32_MAX);
    return numbers;
}

}  // namespace pageids
