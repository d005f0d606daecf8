#pragma once
// One column value of a CD record, its prefix and dictionary already resolved, turned into the
// bytes a record of the fixed/variable format holds for it, so that every output reads
// compressed and uncompressed tables alike. How each type is compressed: docs/compression.md.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSqlColumn;

namespace ferrox {

// Room a value's uncompressed bytes may need: an in-row value is at most a page, and SCSU gives
// at most two UTF-16 units (four bytes) per byte.
constexpr size_t kExpandedValueRoom = 4 * 8192 + 8;

// The column's uncompressed bytes (a fixed type's whole width): they are the input's own where
// the type keeps its bytes, else written into buffer (kExpandedValueRoom bytes). False when
// the bytes cannot be a value of the column's type (longer than it, no SCSU, a malformed
// vardecimal): the caller writes NULL and names the loss. Bit columns are the caller's (their
// value is the descriptor alone).
struct STExpandedValue {
    const uint8_t* pData = nullptr;
    size_t nSize = 0;
};
// The column's storage type, length (bytes; negative for max) and scale.
struct STValueType {
    uint8_t nType = 0;
    int16_t nLength = 0;
    uint8_t nScale = 0;
};
STValueType ValueTypeOf(const CSqlColumn& column);
bool ExpandCdValue(const STValueType& type, const uint8_t* bytes, size_t size, uint8_t* buffer, STExpandedValue* out);

// nchar and nvarchar text of a compressed record: an odd number of bytes is SCSU (the server
// pads an even SCSU form with a byte that changes nothing), an even number the UTF-16LE text
// as is (kept so when SCSU would not be shorter). out gets UTF-16LE.
bool ExpandCdUnicode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out);

}  // namespace ferrox
