#pragma once
// A record store file: rows back to back, one entry per column of the table, no header and
// no trailer. An entry is a 16-bit little-endian length word followed by its payload.
#include <cstdint>

namespace ferrox::store {

constexpr uint16_t kNullEntry = 0x0000;      // NULL, absent or unreadable: no payload
constexpr uint16_t kSideFileFlag = 0x8000;   // payload: UTF-16LE path of a side file
constexpr uint16_t kLengthMask = 0x7FFF;
// A present value of zero bytes. A side-file path is never empty, so a length word with only
// bit 15 set is free to mean "empty string", which must not come back as NULL.
constexpr uint16_t kEmptyValue = 0x8000;
constexpr uint32_t kLengthWordSize = 2;

constexpr bool IsNull(uint16_t word) { return word == kNullEntry; }
constexpr bool IsEmptyValue(uint16_t word) { return word == kEmptyValue; }
constexpr bool IsSideFile(uint16_t word) { return (word & kSideFileFlag) != 0 && (word & kLengthMask) != 0; }
constexpr uint16_t PayloadSize(uint16_t word) { return word & kLengthMask; }

}  // namespace ferrox::store
