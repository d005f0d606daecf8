#include "records/Vardecimal.h"

#include "records/CompressedFormat.h"

namespace ferrox {

namespace {

constexpr int kMaxDigits = 38;       // a decimal's precision at most

// Groups of a vardecimal at most: a decimal's 38 digits and a partial group more.
constexpr uint32_t kMaxGroups = 14;
constexpr uint32_t kGroupValues = 1000;

// Reads the 10-bit groups, most significant first; false when one is no three-digit number.
// The last group may lie partly past the value's end: its missing bits are zeros.
bool ReadGroups(const uint8_t* bytes, size_t size, uint32_t* groups, uint32_t* count) {
    const size_t bits = (size - 1) * 8;
    const size_t n = (bits + vardecimal::kGroupBits - 1) / vardecimal::kGroupBits;
    if (n > kMaxGroups) return false;
    uint64_t pending = 0;  // bits read but not yet taken, the oldest highest
    int held = 0;
    size_t next = 1;
    for (size_t g = 0; g < n; ++g) {
        while (held < vardecimal::kGroupBits) {
            pending = (pending << 8) | (next < size ? bytes[next] : 0);
            ++next;
            held += 8;
        }
        held -= vardecimal::kGroupBits;
        const uint32_t group = uint32_t(pending >> held) & ((1u << vardecimal::kGroupBits) - 1);
        if (group >= kGroupValues) return false;
        groups[g] = group;
    }
    *count = uint32_t(n);
    return true;
}

}  // namespace

bool ExpandVardecimal(const uint8_t* bytes, size_t size, uint8_t scale, uint32_t width, uint8_t* out) {
    if (width < 2 || width > 17 || scale > kMaxDigits) return false;
    for (uint32_t i = 0; i < width; ++i) out[i] = 0;
    out[0] = 1;
    if (size == 0) return true;  // zero takes no bytes
    if (!bytes) return false;
    const bool positive = (bytes[0] & vardecimal::kPositive) != 0;
    const int exponent = int(bytes[0] & vardecimal::kExponentBits) - vardecimal::kExponentBias;
    uint32_t groups[kMaxGroups];
    uint32_t count = 0;
    if (!ReadGroups(bytes, size, groups, &count)) return false;
    // Zero groups at either end carry no digit; the point follows the first significant one.
    uint32_t first = 0;
    while (first < count && groups[first] == 0) ++first;
    if (first == count) return true;  // an all-zero mantissa is 0
    while (groups[count - 1] == 0) --count;
    const int lead = 3 * int(first) + (groups[first] < 10 ? 2 : groups[first] < 100 ? 1 : 0);
    unsigned __int128 magnitude = 0;
    for (uint32_t g = first; g < count; ++g)
        if (__builtin_mul_overflow(magnitude, kGroupValues, &magnitude) ||
            __builtin_add_overflow(magnitude, groups[g], &magnitude))
            return false;
    // The groups read as an integer M with 3 * count digits: value * 10^scale = M * 10^power.
    int power = exponent + lead + int(scale) - 3 * int(count) + 1;
    for (; power < 0; ++power) {
        if (magnitude % 10 != 0) return false;  // more decimals than the scale holds
        magnitude /= 10;
    }
    for (; power > 0; --power)
        if (__builtin_mul_overflow(magnitude, 10, &magnitude)) return false;
    for (uint32_t i = 1; i < width; ++i, magnitude >>= 8) out[i] = uint8_t(magnitude);
    if (magnitude != 0) return false;
    out[0] = positive ? 1 : 0;
    return true;
}

}  // namespace ferrox
