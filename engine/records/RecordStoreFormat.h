#pragma once
// A record store file: rows back to back, one entry per column of the table, no header and
// no trailer. An entry is a 16-bit little-endian length word followed by its payload.
//
// Long values (text, ntext, image, the (max) types, row-overflow and off-row xml) live in the
// table's long-value file, named as the record store file with kLongValueSuffix: their bytes
// back to back in row order, no header. The entry of such a value has the long-value flag and
// a payload of kLocationSize bytes: the value's offset in that file, then its length, each a
// 64-bit little-endian integer.
#include <cstdint>
#include <string>

namespace ferrox::store {

constexpr uint16_t kNullEntry = 0x0000;       // NULL, absent or unreadable: no payload
constexpr uint16_t kLongValueFlag = 0x8000;   // payload: a location in the long-value file
constexpr uint16_t kLengthMask = 0x7FFF;
// A present value of zero bytes. A location is never empty, so a length word with only bit
// 15 set is free to mean "empty string", which must not come back as NULL.
constexpr uint16_t kEmptyValue = 0x8000;
constexpr uint32_t kLengthWordSize = 2;
constexpr uint32_t kLocationSize = 16;
// The offset of a value whose long-value file could not be written: past every file's end.
constexpr uint64_t kNoOffset = UINT64_MAX;
inline constexpr char16_t kLongValueSuffix[] = u".long";

constexpr bool IsNull(uint16_t word) { return word == kNullEntry; }
constexpr bool IsEmptyValue(uint16_t word) { return word == kEmptyValue; }
constexpr bool IsLongValue(uint16_t word) { return (word & kLongValueFlag) != 0 && (word & kLengthMask) != 0; }
constexpr uint16_t PayloadSize(uint16_t word) { return word & kLengthMask; }

struct STLocation {
    uint64_t nOffset = kNoOffset;
    uint64_t nLength = 0;
};

// A payload of any other size names no location: it reads as one past every file's end.
inline STLocation DecodeLocation(const uint8_t* payload, uint32_t size) {
    STLocation at;
    if (!payload || size != kLocationSize) return at;
    at.nOffset = at.nLength = 0;
    for (int i = 7; i >= 0; --i) {
        at.nOffset = (at.nOffset << 8) | payload[i];
        at.nLength = (at.nLength << 8) | payload[8 + i];
    }
    return at;
}

inline void EncodeLocation(const STLocation& at, uint8_t* payload) {
    for (int i = 0; i < 8; ++i) {
        payload[i] = static_cast<uint8_t>(at.nOffset >> (8 * i));
        payload[8 + i] = static_cast<uint8_t>(at.nLength >> (8 * i));
    }
}

inline std::u16string LongValuePath(const std::u16string& recordStorePath) {
    return recordStorePath.empty() ? std::u16string() : recordStorePath + kLongValueSuffix;
}

}  // namespace ferrox::store
