#include "records/Vardecimal.h"

#include <string>

#include "records/CompressedFormat.h"

namespace ferrox {

namespace {

constexpr int kMaxDigits = 38;       // a decimal's precision at most
constexpr uint32_t kGroupLimit = 1000;

// The digit groups of the mantissa as decimal digits, most significant first; false when a
// group is no three-digit number.
bool MantissaDigits(const uint8_t* bytes, size_t size, std::string* digits) {
    const size_t bits = (size - 1) * 8;
    // The last group may lie partly past the value's end: its missing bits are zeros.
    const size_t groups = (bits + vardecimal::kGroupBits - 1) / vardecimal::kGroupBits;
    size_t bit = 0;
    for (size_t g = 0; g < groups; ++g) {
        uint32_t group = 0;
        for (int k = 0; k < vardecimal::kGroupBits; ++k, ++bit) {
            group <<= 1;
            if (bit < bits && (bytes[1 + bit / 8] & (0x80u >> (bit % 8)))) group |= 1;
        }
        if (group >= kGroupLimit) return false;
        digits->push_back(char('0' + group / 100));
        digits->push_back(char('0' + group / 10 % 10));
        digits->push_back(char('0' + group % 10));
    }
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
    std::string digits;
    if (!MantissaDigits(bytes, size, &digits)) return false;
    // The point follows the first significant digit: leading zeros of the first group move it.
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return true;  // an all-zero mantissa is 0
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
    // value = d1.d2...dk * 10^exponent; as an integer at the scale it has k-1-exponent decimals.
    const int decimals = int(digits.size()) - 1 - exponent;
    if (decimals > int(scale)) return false;
    digits.append(size_t(int(scale) - decimals), '0');
    if (digits.size() > size_t(kMaxDigits)) return false;
    unsigned __int128 magnitude = 0;
    for (char c : digits) magnitude = magnitude * 10 + unsigned(c - '0');
    for (uint32_t i = 1; i < width; ++i, magnitude >>= 8) out[i] = uint8_t(magnitude);
    if (magnitude != 0) return false;
    out[0] = positive ? 1 : 0;
    return true;
}

}  // namespace ferrox
