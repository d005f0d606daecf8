#pragma once
// Widening 8-bit text of a given Windows code page (1252, 936, 1251 ...) to UTF-16. Each
// character column keeps its text in the code page of its collation, so one file can hold
// several; double-byte pages (932, 936, 949, 950) are decoded as such. The pages a collation
// names convert as the server converts them (CodePageTable.h); other numbers through the
// converter ICU (or glibc's iconv) has for windows-N, cpN or ibm-N.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FerroxExport.h"

namespace ferrox {

// True when the code page has a table or a converter here.
FERROXU_API bool IsCodePageKnown(uint32_t codePage);

// A byte (or byte pair) the code page does not define becomes U+FFFD and the rest of the text
// still decodes; a lead byte cut off at the end also becomes U+FFFD. Code page 1200 is UTF-16LE,
// 65001 UTF-8. An unknown code page widens the bytes as Latin-1, so nothing shifts.
FERROXU_API std::u16string WidenCodePage(uint32_t codePage, const uint8_t* bytes, size_t size);
inline std::u16string WidenCodePage(uint32_t codePage, std::string_view bytes) {
    return WidenCodePage(codePage, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Narrows UTF-16 to the code page; characters it cannot hold become '?'.
FERROXU_API std::string NarrowCodePage(uint32_t codePage, std::u16string_view text);

}  // namespace ferrox
