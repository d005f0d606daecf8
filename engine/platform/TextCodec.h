#pragma once
// Text conversions between the engine's UTF-16 strings, the UTF-8 paths of the operating
// system and the 8-bit ANSI code page of the database's char data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FerroxExport.h"

namespace ferrox {

FERROXU_API std::string Utf16ToUtf8(std::u16string_view text);
FERROXU_API std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16LE bytes as stored in a page or a record store entry (odd trailing byte dropped).
FERROXU_API std::u16string Utf16FromBytes(const uint8_t* bytes, size_t size);
FERROXU_API std::string Utf16ToBytes(std::u16string_view text);

// The ANSI code page: Windows-1252 unless the environment variable TARNWICK_ANSI_CODEPAGE
// or SetAnsiCodePage names another. A name of a Windows code page (1252, CP1252, WINDOWS-1252,
// SHIFT_JIS, UHC ...) widens as the server does (CodePageTable.h); any other name ICU or
// glibc's iconv knows takes that converter; an unknown name keeps the bytes as Latin-1.
class FERROXU_API CAnsiCodePage {
public:
    static void SetAnsiCodePage(const std::string& name);
    static std::string GetAnsiCodePage();
    // Widens 8-bit text; a byte the code page cannot map becomes U+FFFD, never lost silently
    // in a way that shifts the rest of the text.
    static std::u16string Widen(const uint8_t* bytes, size_t size);
    static std::u16string Widen(std::string_view bytes) {
        return Widen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Narrows to the code page; characters it cannot hold become '?'.
    static std::string Narrow(std::u16string_view text);
};

}  // namespace ferrox
