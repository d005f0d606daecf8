#pragma once
// The checksum a server of 2005 or later writes into a page's header (at the torn-bits word,
// flag bits 0x0200) when the database verifies pages by checksum. A page that fails it was
// changed after it was written: its records may still parse, but nothing vouches for them.
#include <cstdint>

#include "platform/FerroxExport.h"

namespace ferrox {

enum class EPageCheck : uint8_t {
    kNotChecked,  // the page carries no checksum (torn bits, or no verification)
    kPassed,
    kFailed,
};

// Over the 16 sectors of 512 bytes, the checksum word taken as 0: each sector's 32-bit words
// XORed together, rotated left by 15 minus the sector's index, and the sectors XORed.
FERROXU_API uint32_t ComputePageChecksum(const uint8_t* page);
FERROXU_API EPageCheck CheckPage(const uint8_t* page);

}  // namespace ferrox
