#include "catalog2005/IdentityValue.h"

#include <limits>

namespace ferrox {
namespace {

constexpr size_t kValuesStored = 3;  // current value, increment, seed

// Signed little-endian integer of width bytes; false when it does not fit 32 bits.
bool LoadSigned(const uint8_t* p, size_t width, int32_t& out) {
    uint64_t raw = 0;
    for (size_t i = width; i-- > 0;) raw = (raw << 8) | p[i];
    const unsigned shift = static_cast<unsigned>(64 - 8 * width);
    const int64_t value = static_cast<int64_t>(raw << shift) >> shift;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

STColumnIdentity DecodeIdentityValue(const std::vector<uint8_t>& value, bool isIdentity) {
    STColumnIdentity identity;
    if (!isIdentity) return identity;
    identity.bIsIdentity = 1;
    identity.nSeed = 1;
    identity.nIncrement = 1;
    if (value.size() < kValuesStored + 1) return identity;
    const size_t width = (value.size() - 1) / kValuesStored;
    if (width != 1 && width != 2 && width != 4 && width != 8) return identity;
    int32_t increment = 0;
    int32_t seed = 0;
    if (LoadSigned(value.data() + width, width, increment) && LoadSigned(value.data() + 2 * width, width, seed)) {
        identity.nIncrement = increment;
        identity.nSeed = seed;
    }
    return identity;
}

}  // namespace ferrox
