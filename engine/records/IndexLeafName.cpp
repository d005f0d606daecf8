#include "records/IndexLeafName.h"

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace ferrox {

namespace {
constexpr uint8_t kIndexRecord = 3;  // record type in bits 1..3 of the first status byte
constexpr uint8_t kHasNullBitmap = 0x10;
constexpr uint8_t kHasVariable = 0x20;
constexpr uint32_t kMaxNameBytes = 256;  // sysname: 128 characters
}  // namespace

bool ReadIndexLeafName(const uint8_t* page, uint32_t off, uint32_t end, uint32_t fixedEnd, std::u16string& name) {
    const uint8_t status = page[off];
    if (((status >> 1) & 7) != kIndexRecord || !(status & kHasVariable)) return false;
    uint32_t p = off + fixedEnd;
    if (status & kHasNullBitmap) {
        if (p + 2 > end) return false;
        p += 2 + (LoadU16(page + p) + 7u) / 8u;
    }
    if (p + 2 > end) return false;
    const uint32_t variable = LoadU16(page + p);
    p += 2;
    if (variable == 0 || p + 2 * variable > end) return false;
    const uint32_t start = p + 2 * variable;
    const uint32_t stop = off + (LoadU16(page + p) & record::kOffsetMask);
    if (stop <= start || stop > end || (stop - start) % 2 != 0 || stop - start > kMaxNameBytes) return false;
    name.clear();
    for (uint32_t b = start; b < stop; b += 2) {
        const char16_t c = static_cast<char16_t>(LoadU16(page + b));
        if (c == 0) return false;
        name.push_back(c);
    }
    return true;
}

}  // namespace ferrox
