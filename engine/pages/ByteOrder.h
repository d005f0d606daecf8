#pragma once
// Little-endian field access for on-disk structures. Every integer in a page is stored
// low byte first, whatever the host; these helpers never assume alignment.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ferrox {

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t LoadI16(const uint8_t* p) { return static_cast<int16_t>(LoadU16(p)); }
inline uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
inline uint64_t LoadU64(const uint8_t* p) {
    return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}

inline void StoreU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void StoreU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Bounds-checked reads from a byte span: a field that does not lie wholly inside the span
// reads as 0, which is how a damaged page yields "no value" instead of reading past its end.
inline uint16_t LoadU16At(const uint8_t* base, size_t size, size_t pos) {
    return pos + 2 <= size ? LoadU16(base + pos) : 0;
}
inline uint32_t LoadU32At(const uint8_t* base, size_t size, size_t pos) {
    return pos + 4 <= size ? LoadU32(base + pos) : 0;
}

}  // namespace ferrox
