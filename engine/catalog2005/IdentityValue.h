#pragma once
// The seed and increment of an identity column from its stored identity value (syscolpars
// idtval): three values of the column's own width w - current value, increment, seed - then
// a flag byte, so 13 bytes for int, 7 for smallint, 25 for bigint.
#include <cstdint>
#include <vector>

#include "catalog/SqlColumn.h"

namespace ferrox {

// isIdentity comes from the column's status. Widths other than 1, 2, 4 and 8, and values
// that do not fit the 32-bit fields, fall back to seed 1 and increment 1, the server's
// default, so the column keeps its IDENTITY.
STColumnIdentity DecodeIdentityValue(const std::vector<uint8_t>& value, bool isIdentity);

}  // namespace ferrox
