#include "platform/Guid.h"

#include <mutex>
#include <random>

namespace ferrox {

STGuid NewRandomGuid() {
    static std::mutex mutex;
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    uint64_t hi, lo;
    {
        std::lock_guard<std::mutex> lock(mutex);
        hi = engine();
        lo = engine();
    }
    STGuid g{};
    g.data1 = static_cast<uint32_t>(hi >> 32);
    g.data2 = static_cast<uint16_t>(hi >> 16);
    g.data3 = static_cast<uint16_t>((hi & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<uint8_t>(lo >> (8 * i));
    g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

}  // namespace ferrox
