#pragma once
// One column value of a CD record, its prefix and dictionary already resolved, turned into the
// bytes a record of the fixed/variable format holds for it, so that every output reads
// compressed and uncompressed tables alike. How each type is compressed: docs/compression.md.
#include <cstddef>
#include <cstdint>
#include <vector>

class CSqlColumn;

namespace ferrox {

// out gets the column's uncompressed bytes (a fixed type's whole width). False when the
// bytes cannot be a value of the column's type (longer than it, no SCSU, a malformed
// vardecimal): the caller writes NULL and names the loss. Bit columns are the caller's (their
// value is the descriptor alone).
bool ExpandCdValue(const CSqlColumn& column, const uint8_t* bytes, size_t size, std::vector<uint8_t>& out);

// nchar and nvarchar text of a compressed record: an odd number of bytes is SCSU (the server
// pads an even SCSU form with a byte that changes nothing), an even number the UTF-16LE text
// as is (kept so when SCSU would not be shorter). out gets UTF-16LE.
bool ExpandCdUnicode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out);

}  // namespace ferrox
