#pragma once
// Decimal and numeric values in the vardecimal form (records of tables with vardecimal storage,
// and of every row- or page-compressed rowset) turned into the decimal storage an uncompressed
// record holds: a sign byte (1 positive, 0 negative), then the value times ten to the scale as
// an unsigned little-endian integer over the rest of the width.
#include <cstddef>
#include <cstdint>

namespace ferrox {

// width is the column's storage length (5, 9, 13 or 17 bytes). False when the bytes are no
// vardecimal number, have more decimals than the scale, or do not fit the width: a damaged
// value must not come back as another number.
bool ExpandVardecimal(const uint8_t* bytes, size_t size, uint8_t scale, uint32_t width, uint8_t* out);

}  // namespace ferrox
