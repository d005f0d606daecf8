#pragma once
// The header fields the catalog readers find pages by (the header word, the slot count, the
// object id and the high word of a 2005 allocation-unit id), as a census of the pages keeps them.
#include <cstddef>
#include <cstdint>

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace ferrox {

struct STPageHeaderFields {
    uint16_t nHeaderWord = 0;
    uint16_t nSlotCount = 0;
    uint32_t nObjectId = 0;
    uint16_t nIndexId2005Hi = 0;
};

// The fields of one page from bytes [0, have) of it; a field not wholly there is 0, as a probe
// of it reads.
inline STPageHeaderFields PageHeaderFieldsOf(const uint8_t* page, size_t have) {
    STPageHeaderFields f;
    if (page::kHeaderWord + 2 <= have) f.nHeaderWord = LoadU16(page + page::kHeaderWord);
    if (page::kSlotCount + 2 <= have) f.nSlotCount = LoadU16(page + page::kSlotCount);
    if (page::kObjectId + 4 <= have) f.nObjectId = LoadU32(page + page::kObjectId);
    if (page::kIndexId2005Hi + 2 <= have) f.nIndexId2005Hi = LoadU16(page + page::kIndexId2005Hi);
    return f;
}

}  // namespace ferrox
