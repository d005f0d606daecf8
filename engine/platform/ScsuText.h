#pragma once
// Unicode text in the Standard Compression Scheme for Unicode (UTS #6), the form row and page
// compression give nchar and nvarchar values (2008 R2 and later). ICU's "SCSU" converter does
// the work; each thread keeps one converter open, as decoding calls it once per value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FerroxExport.h"

namespace ferrox {

// The text the SCSU bytes stand for, into text; false when they are not valid SCSU (a damaged
// value), so that a broken byte never passes for a character.
FERROXU_API bool ExpandScsu(const uint8_t* bytes, size_t size, std::u16string& text);
// The text in SCSU as ICU's encoder writes it; empty when it cannot be encoded.
FERROXU_API std::vector<uint8_t> CompressScsu(const std::u16string& text);

}  // namespace ferrox
