#pragma once
// The server's own conversion of the Windows code pages its collations name (the ANSI pages 874
// and 1250-1258, the OEM pages 437 and 850, the double-byte 932, 936, 949 and 950): a byte, or a
// lead and trail byte, gives the character Windows gives it, the bytes Windows keeps for no
// character included (0x81 of 1252 is U+0081, 0xA0 of 932 is U+F8F0), so that a replay stores
// the same bytes back. Each character stands alone: no combining mark is composed with the
// letter before it, as Windows does not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ferrox {

// How many bytes from the start are ASCII.
size_t AsciiPrefix(const uint8_t* bytes, size_t size);

class CCodePageTable {
public:
    // The table of a code page (built once, then shared by every thread); null for a code page
    // without one.
    static const CCodePageTable* For(uint32_t codePage);
    // Whether For has a table for the code page, without building it: every one keeps ASCII as
    // it is.
    static bool Covers(uint32_t codePage);
    // The table a code page name stands for, spelt as iconv and Windows spell them: 1252, CP1252,
    // WINDOWS-1252, MS-ANSI, IBM437, WINDOWS-31J, UHC ...; null for any other name.
    static const CCodePageTable* Named(std::string_view name);

    uint32_t GetCodePage() const { return m_nCodePage; }
    bool IsDoubleByte() const { return !m_pairs.empty(); }

    // Appends the text of the bytes. A lead byte followed by a byte no character of the page
    // takes, or one the bytes end on, becomes U+FFFD: Windows puts its default character there,
    // which would hide the loss.
    void Widen(const uint8_t* bytes, size_t size, std::u16string& out) const;
    // The bytes of each character's own mapping; a character the page has none for becomes '?'.
    std::string Narrow(std::u16string_view text) const;

    CCodePageTable(const CCodePageTable&) = delete;
    CCodePageTable& operator=(const CCodePageTable&) = delete;

private:
    explicit CCodePageTable(uint32_t codePage) : m_nCodePage(codePage) {}
    static std::unique_ptr<CCodePageTable> Build(uint32_t codePage, const char* converterName);
    bool Fill(const char* converterName);
    const std::vector<uint16_t>& Reverse() const;

    static constexpr char16_t kNone = 0;  // no pair ever gives U+0000
    uint32_t m_nCodePage;
    std::array<char16_t, 256> m_singles{};
    std::array<bool, 256> m_leads{};
    std::vector<char16_t> m_pairs;  // lead << 8 | trail, double-byte pages only
    mutable std::once_flag m_reverseOnce;
    mutable std::vector<uint16_t> m_reverse;  // character -> its bytes (0: none, but U+0000)
};

}  // namespace ferrox
