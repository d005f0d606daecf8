#pragma once
// Stored xml values for the export tests, spelt out byte by byte rather than taken from the
// decoder's own token table, so a wrong token there shows here too.
#include <cstdint>
#include <string_view>
#include <vector>

namespace xmltest {

using Bytes = std::vector<uint8_t>;

// A multi-byte length: seven bits a byte, low group first, the high bit on all but the last.
inline void AppendLength(Bytes& bytes, uint64_t value) {
    do {
        const uint8_t group = value & 0x7F;
        value >>= 7;
        bytes.push_back(value != 0 ? group | 0x80 : group);
    } while (value != 0);
}

// A length, then the text's UTF-16LE code units.
inline void AppendText(Bytes& bytes, std::u16string_view text) {
    AppendLength(bytes, text.size());
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// <name/>, or <name>text</name> when text is given: signature DF FF, version 1, code page
// 1200; NAMEDEF (F0) makes the name 1, QNAMEDEF (EF) the qname 1 of no namespace and no
// prefix; ELEMENT (F8), an SQL-NVARCHAR text (11), ENDELEMENT (F7).
inline Bytes Element(std::u16string_view name, std::u16string_view text = {}) {
    Bytes bytes{0xDF, 0xFF, 0x01, 0xB0, 0x04, 0xF0};
    AppendText(bytes, name);
    bytes.insert(bytes.end(), {0xEF, 0x00, 0x00, 0x01, 0xF8, 0x01});
    if (!text.empty()) {
        bytes.push_back(0x11);
        AppendText(bytes, text);
    }
    bytes.push_back(0xF7);
    return bytes;
}

// The text itself as UTF-16LE code units, the way xml values were once (wrongly) read: no
// binary XML, so no xml value at all.
inline Bytes Utf16(std::u16string_view text) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

}  // namespace xmltest
