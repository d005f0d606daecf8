#pragma once
// The first bytes of a long value, found from the pointer a record keeps for it: enough to tell
// text from UTF-16 text from binary when the column's type is lost. Only the first fragment is
// read; the value itself is decoded elsewhere.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ferrox {

class CPageReader;

// From a text pointer (16 bytes, text, ntext and image) or an off-row value's in-row part
// (complex: a header and links). False when no long value is found where it points.
bool PeekLongValue(const CPageReader& reader, const std::vector<uint8_t>& inRow, bool offRow, size_t want,
                   std::vector<uint8_t>& out);

}  // namespace ferrox
