#include "pages/TornBits.h"

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace ferrox;

bool HasTornBits(const uint8_t* page) { return (page[page::kFlagBitsHigh] & page::kTornBitsFlag) != 0; }

bool RestoreTornBits(uint8_t* pageBytes) {
    if (IsStopRequested()) return false;
    RepairTornBits(pageBytes);
    return true;
}

void RepairTornBits(uint8_t* pageBytes) {
    const uint32_t torn = LoadU32(pageBytes + page::kTornBits);
    // Sector 0 holds the header and the torn-bits word itself and is never touched.
    for (uint32_t k = 1; k < page::kSectorCount; ++k) {
        uint8_t& last = pageBytes[page::kSectorSize * (k + 1) - 1];
        last = static_cast<uint8_t>((last & 0xFC) | ((torn >> (2 * k)) & 0x03));
    }
}
