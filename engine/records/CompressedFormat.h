#pragma once
// The on-disk layout of row- and page-compressed data, declared once: the CD record of row
// compression, the compression information (CI) record of a page-compressed page with its
// anchor record and dictionary, the vardecimal number and the sparse vector. The decoder and
// the synthetic-database writer of the tests both take their constants from here.
// docs/compression.md tells where each fact comes from and how the open ones were settled.
#include <cstdint>

namespace ferrox::cd {

// Header byte. Bit 0 is set in every CD record and clear in every record of the fixed/variable
// format, whose status byte keeps bit 0 unused: one byte tells the two formats apart.
constexpr uint8_t kCdFormat = 0x01;
constexpr uint8_t kHasVersionTag = 0x02;   // a 14-byte versioning tag follows the record
constexpr uint8_t kHasLongData = 0x20;     // the long data region follows the short one
constexpr int kTypeShift = 2;
constexpr uint8_t kTypeBits = 0x07;
constexpr uint8_t RecordType(uint8_t header) { return (header >> kTypeShift) & kTypeBits; }
constexpr bool IsCdRecord(uint8_t header) { return (header & kCdFormat) != 0; }
constexpr uint8_t kPrimary = 0;
constexpr uint8_t kGhostEmpty = 1;
constexpr uint8_t kForwarding = 2;  // a stub: the header byte, then the row id it points to
constexpr uint8_t kGhostData = 3;
constexpr uint8_t kForwarded = 4;   // its last column is the back pointer to its stub
constexpr uint8_t kGhostForwarded = 5;
constexpr uint8_t kIndex = 6;
constexpr uint8_t kGhostIndex = 7;
constexpr uint32_t kVersionTagSize = 14;
constexpr uint32_t kRowIdSize = 8;  // page (4), file (2), slot (2)

// Column count after the header: one byte, or two when bit 7 of the first is set, read
// big-endian with that bit cleared (up to 32767 columns).
constexpr uint8_t kWideNumber = 0x80;

// Column descriptors: 4 bits per column, the low nibble first, padded to a whole byte.
constexpr uint8_t kNull = 0;
constexpr uint8_t kEmpty = 1;       // no bytes: 0, an empty string, a bit of 0
constexpr uint8_t kShortFirst = 2;  // 2..9: 1..8 bytes in the short data region
constexpr uint8_t kShortLast = 9;
constexpr uint8_t kLong = 10;       // the value is in the long data region
constexpr uint8_t kBitTrue = 11;    // a bit column of 1
constexpr uint8_t kSymbol = 12;     // page compression: the short region holds a dictionary index
constexpr uint32_t ShortLength(uint8_t descriptor) { return descriptor - 1u; }

// Columns are grouped in clusters of 30. Each region starts with one byte per cluster but
// the last: the short region the bytes each cluster's short values take, the long region
// the values each cluster keeps there. A reader walking the columns in order needs neither.
constexpr uint32_t kClusterColumns = 30;
constexpr uint32_t ClusterArraySize(uint32_t columns) { return columns ? (columns - 1) / kClusterColumns : 0; }

// Long data region: a header byte, a 16-bit entry count, one 16-bit end offset per entry
// (from the start of the data, after the cluster array), the cluster array, the data.
constexpr uint8_t kLongTwoByteOffsets = 0x01;
constexpr uint8_t kLongHasComplex = 0x02;
constexpr uint16_t kLongComplex = 0x8000;  // the entry is a complex value (a pointer off the row)
constexpr uint16_t kLongOffsetMask = 0x7FFF;

// What a complex value is: a 16-byte text pointer (text, ntext, image), or a structure whose
// first byte names it, as in records of the fixed/variable format.
constexpr uint32_t kTextPointerSize = 16;
constexpr uint8_t kRowOverflowRoot = 2;
constexpr uint8_t kInlineRoot = 4;
constexpr uint16_t kBackPointer = 1024;    // 16-bit id of a forwarded record's back pointer

}  // namespace ferrox::cd

namespace ferrox::ci {

// A page-compressed page: bit 7 of the page header's type flag byte (offset 2) says a CI
// record starts at offset 96, before every record and outside the slot array.
constexpr uint32_t kPageTypeFlags = 2;
constexpr uint8_t kPageHasCi = 0x80;
constexpr uint32_t kOffset = 96;

// CI record (offsets from its start): header, page modification count, the offset of the
// dictionary from the CI's start (the CI's length without one), the CI's size (only with a
// dictionary), then the anchor record.
constexpr uint32_t kHeader = 0;
constexpr uint8_t kHasAnchor = 0x02;
constexpr uint8_t kHasDictionary = 0x04;
constexpr uint32_t kModCount = 1;          // 16 bits
constexpr uint32_t kLength = 3;            // 16 bits
constexpr uint32_t kSize = 5;              // 16 bits, with a dictionary
constexpr uint32_t kAnchorWithDictionary = 7;
constexpr uint32_t kAnchorWithout = 5;

// Anchor record: a CD record of one column per column of the table. A NULL column has no
// prefix; any other column's values on the page are prefix-coded against it:
// - no bytes: the value is the anchor's whole;
// - else a prefix length (1 byte, or 2 with kWideNumber set, big-endian with the bit cleared)
//   and the bytes that follow the anchor's first prefix-length bytes.
// Dictionary: a 16-bit entry count, one 16-bit end offset per entry (from the dictionary's
// start; the first entry starts after the offsets), the entries. An entry holds a value as
// a record would (prefix-coded where the column using it has an anchor); a CD kSymbol column
// holds its index as a number like the prefix length.
constexpr uint32_t kEntryCount = 0;
constexpr uint32_t kEntryEnds = 2;

}  // namespace ferrox::ci

namespace ferrox::vardecimal {

// A decimal of vardecimal storage and of every compressed rowset: no bytes for 0; else a
// byte of sign (bit 7 set: positive) and exponent (bits 0..6, biased by 64), then the digits
// as 10-bit groups of three, most significant first, the last group padded with zeros and
// trailing zero groups left out, the bits packed most significant first. The value is
// d.ddd... times ten to the exponent (the point follows the first significant digit).
constexpr uint8_t kPositive = 0x80;
constexpr uint8_t kExponentBits = 0x7F;
constexpr int kExponentBias = 64;
constexpr int kGroupBits = 10;
constexpr int kGroupDigits = 3;

}  // namespace ferrox::vardecimal

namespace ferrox::sparse {

// The sparse vector: every sparse value of a row in one complex variable column of the
// fixed/variable format, the row's last: its 16-bit complex id, the 16-bit count of values,
// their 16-bit column ids, their 16-bit end offsets from the vector's start, the values
// (each in its uncompressed form).
constexpr uint16_t kComplexId = 5;
constexpr uint32_t kCount = 2;
constexpr uint32_t kColumnIds = 4;

}  // namespace ferrox::sparse
