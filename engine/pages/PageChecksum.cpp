#include "pages/PageChecksum.h"

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace ferrox {

namespace {

constexpr uint32_t kSectorWords = page::kSectorSize / 4;

uint32_t RotateLeft(uint32_t value, uint32_t bits) {
    bits %= 32;
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

}  // namespace

uint32_t ComputePageChecksum(const uint8_t* page) {
    uint32_t checksum = 0;
    for (uint32_t sector = 0; sector < page::kSectorCount; ++sector) {
        uint32_t folded = 0;
        for (uint32_t word = 0; word < kSectorWords; ++word) {
            const uint32_t offset = (sector * kSectorWords + word) * 4;
            if (offset != page::kTornBits) folded ^= LoadU32(page + offset);
        }
        checksum ^= RotateLeft(folded, page::kSectorCount - 1 - sector);
    }
    return checksum;
}

EPageCheck CheckPage(const uint8_t* page) {
    if ((page[page::kFlagBitsHigh] & page::kChecksumFlag) == 0) return EPageCheck::kNotChecked;
    return ComputePageChecksum(page) == LoadU32(page + page::kTornBits) ? EPageCheck::kPassed : EPageCheck::kFailed;
}

}  // namespace ferrox
