#pragma once
// The identity description a column keeps in its catalog row: syscolumns.autoval (2000) and
// syscolpars.idtval (2005 and later) share one layout.
#include <cstddef>
#include <cstdint>

#include "catalog/SqlColumn.h"

class CSqlTable;

namespace ferrox {

// Three values of one width w = (L - 1) / 3, the current value, the increment and the seed,
// then a flag byte (2000: nonzero marks an identity column; later servers mark it in the
// column's status and leave the byte 0 or 1). Each value is held as the column's type holds
// it: tinyint, smallint, int and bigint as integers of their width (tinyint unsigned);
// decimal and numeric (scale 0) with their precision and scale, as below.
namespace identity {
constexpr size_t kValueCount = 3;
constexpr size_t kCurrentIndex = 0;
constexpr size_t kIncrementIndex = 1;
constexpr size_t kSeedIndex = 2;
constexpr size_t kFlagSize = 1;
// A decimal or numeric value: the bytes of the column's storage (sign and magnitude), the
// precision, the scale, the sign (1 positive, 0 negative), then 16 bytes of magnitude, low
// byte first, so that a numeric(38,0) value keeps all of its 38 digits.
constexpr size_t kDecimalValueSize = 20;
constexpr size_t kDecimalLengthOffset = 0;
constexpr size_t kDecimalPrecisionOffset = 1;
constexpr size_t kDecimalScaleOffset = 2;
constexpr size_t kDecimalSignOffset = 3;
constexpr size_t kDecimalMagnitudeOffset = 4;
constexpr size_t kDecimalMagnitudeSize = 16;
constexpr uint8_t kDecimalPositive = 1;
}  // namespace identity

// What the decoder knows of the column: its storage type, precision and scale (0 when the
// catalog row does not say).
struct STIdentityType {
    uint8_t nType = 0;
    uint8_t nPrecision = 0;
    uint8_t nScale = 0;
};

// The flag and, for an identity column, its seed and increment in decimal, exactly. A decimal
// value is read in the layout above, or in one of the layouts its width tells apart: without
// the leading byte, with the magnitude only as wide as the column stores it, or as a bare
// column value (sign and magnitude). Values that do not read give seed 1 and increment 1
// with bValuesLost set.
STColumnIdentity DecodeIdentity2000(const uint8_t* autoval, size_t length, const STIdentityType& type = {});

// A table whose identity column lost its seed and increment names the guess among its
// fallbacks.
void NoteLostIdentity(CSqlTable& table, const CSqlColumn& column);

}  // namespace ferrox
