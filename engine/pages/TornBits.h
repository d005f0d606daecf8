#pragma once
// Torn-page protection: a server that writes a page in 512-byte sectors replaces the two low
// bits of each sector's last byte with a running pattern and keeps the true bits in the header
// word at offset 60, so that a page written only in part can be told. Before anything else of
// such a page is read, the bits go back in place.
#include <cstdint>

#include "platform/FerroxExport.h"

// Restores the two low bits of the last byte of sectors 1..15 from the torn-bits word at
// header offset 60. Always works on 8192-byte pages. False (page unchanged) when stopped.
bool RestoreTornBits(uint8_t* page);
// The same repair without the stop test, for the boot-page probes that run before a
// recovery starts, when a stop left over from the previous recovery must not fail them.
FERROXU_API void RepairTornBits(uint8_t* page);
// True when the page's flag byte says it carries torn bits.
FERROXU_API bool HasTornBits(const uint8_t* page);
