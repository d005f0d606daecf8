#pragma once
// The conversion loops shared by the ANSI code page and the per-collation code pages: a whole
// text through an open iconv descriptor, in step past every byte or character the other side
// cannot hold.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrox {

// 8-bit text to UTF-16; a byte (or a lead byte the text ends on) the code page does not define
// becomes U+FFFD and the rest still decodes.
std::u16string WidenThrough(iconv_t cd, const uint8_t* bytes, size_t size);
// UTF-16 to 8-bit text; a character the code page cannot hold becomes '?'.
std::string NarrowThrough(iconv_t cd, std::u16string_view text);

}  // namespace ferrox
