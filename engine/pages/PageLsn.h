#pragma once
// A page's log sequence number (header offset kLsn: the virtual log file, the log block, the
// record in it): of two copies of one page, or of two pages holding the same rows, the one of
// the higher number was written last.
#include <compare>
#include <cstdint>

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace ferrox {

struct STPageLsn {
    uint32_t nFile = 0;
    uint32_t nBlock = 0;
    uint16_t nRecord = 0;

    static STPageLsn Of(const uint8_t* page) {
        return {LoadU32(page + page::kLsn), LoadU32(page + page::kLsn + 4), LoadU16(page + page::kLsn + 8)};
    }
    friend constexpr auto operator<=>(const STPageLsn&, const STPageLsn&) = default;
};

}  // namespace ferrox
