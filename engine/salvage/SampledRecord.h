#pragma once
// A data record taken apart for study rather than decoded: its fixed part, null bitmap and
// variable-length values as raw bytes. Used where a table's layout must be learned from its
// records because the catalog lost it.
#include <cstdint>
#include <vector>

namespace ferrox {

struct STSampledValue {
    std::vector<uint8_t> bytes;  // the in-row bytes (a pointer, for a value stored off the row)
    bool bOffRow = false;        // the offset array marks it as a complex (off-row) value
    // The first bytes of the long value a text pointer or an off-row value leads to, when the
    // caller followed it; bLongRead says that it did and the value was found.
    std::vector<uint8_t> longStart;
    bool bLongRead = false;
};

struct STSampledRecord {
    std::vector<uint8_t> fixed;  // bytes from the first fixed column to the fixed part's end
    std::vector<bool> nulls;     // one per column the record counts
    std::vector<STSampledValue> variable;
};

// False when the bytes at offset are no primary or forwarded data record of the fixed/variable
// format that fits the page (a CD record of a compressed table is none).
bool ParseSampledRecord(const uint8_t* page, uint32_t offset, STSampledRecord& out);

}  // namespace ferrox
