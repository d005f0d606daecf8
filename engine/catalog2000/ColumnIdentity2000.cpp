#include "catalog2000/ColumnIdentity2000.h"

#include <limits>
#include <optional>

namespace ferrox {

namespace {

constexpr size_t kValueCount = 3;   // current value, increment, seed
constexpr size_t kIncrementIndex = 1;
constexpr size_t kSeedIndex = 2;
constexpr size_t kDecimalSignSize = 1;
constexpr uint8_t kDecimalPositive = 1;

std::optional<int32_t> Narrow(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

uint64_t LoadLittleEndian(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

std::optional<int32_t> ReadInteger(const uint8_t* bytes, size_t width) {
    const uint64_t raw = LoadLittleEndian(bytes, width);
    switch (width) {
        case 1: return static_cast<int32_t>(static_cast<uint8_t>(raw));
        case 2: return static_cast<int32_t>(static_cast<int16_t>(raw));
        case 4: return static_cast<int32_t>(raw);
        case 8: return Narrow(static_cast<int64_t>(raw));
        default: return std::nullopt;
    }
}

// decimal / numeric with scale 0: a sign byte, then the magnitude low byte first.
std::optional<int32_t> ReadDecimal(const uint8_t* bytes, size_t width) {
    if (width <= kDecimalSignSize) return std::nullopt;
    const uint8_t* magnitude = bytes + kDecimalSignSize;
    const size_t magnitudeSize = width - kDecimalSignSize;
    for (size_t i = sizeof(uint32_t); i < magnitudeSize; ++i)
        if (magnitude[i] != 0) return std::nullopt;
    const int64_t value = static_cast<int64_t>(LoadLittleEndian(magnitude, std::min(magnitudeSize, sizeof(uint32_t))));
    return Narrow(bytes[0] == kDecimalPositive ? value : -value);
}

std::optional<int32_t> ReadValue(const uint8_t* bytes, size_t width) {
    if (width == 1 || width == 2 || width == 4 || width == 8) return ReadInteger(bytes, width);
    return ReadDecimal(bytes, width);
}

}  // namespace

STColumnIdentity DecodeIdentity2000(const uint8_t* autoval, size_t length) {
    STColumnIdentity identity;
    if (!autoval || length == 0) return identity;
    identity.bIsIdentity = autoval[length - 1] != 0 ? 1 : 0;
    if (!identity.bIsIdentity) return identity;

    identity.nSeed = 1;
    identity.nIncrement = 1;
    if ((length - 1) % kValueCount != 0 || length < kValueCount + 1) return identity;
    const size_t width = (length - 1) / kValueCount;
    const auto increment = ReadValue(autoval + kIncrementIndex * width, width);
    const auto seed = ReadValue(autoval + kSeedIndex * width, width);
    if (increment && seed) {
        identity.nIncrement = *increment;
        identity.nSeed = *seed;
    }
    return identity;
}

}  // namespace ferrox
