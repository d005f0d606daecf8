#pragma once
// The identity description a SQL Server 2000 column keeps in syscolumns.autoval.
#include <cstddef>
#include <cstdint>

#include "catalog/SqlColumn.h"

namespace ferrox {

// autoval holds three values of the column's own width w = (L - 1) / 3 (the current value,
// the increment and the seed) followed by a flag byte; a nonzero flag marks an identity
// column. Integer widths 1, 2, 4 and 8 are read as the column type reads them (tinyint is
// unsigned); the widths 5, 9, 13 and 17 of decimal and numeric carry a sign byte and a
// magnitude. A value that does not fit the 32-bit seed or increment exactly, or a layout of
// any other length, gives seed 1 and increment 1 with the flag kept.
STColumnIdentity DecodeIdentity2000(const uint8_t* autoval, size_t length);

}  // namespace ferrox
