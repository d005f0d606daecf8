// Where the tables come from: ICU's converters named after the Windows code pages map every
// defined byte and byte pair as Windows does (checked, page by page, against the MBTABLE and
// DBCSTABLE sections of Microsoft's WindowsBestFit files and its cp437 and cp850 tables); the
// bytes where they differ are corrected below. See docs/codepages.md.
#include "platform/CodePageTable.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <iterator>

namespace ferrox {

namespace {

struct STWindowsPage {
    uint16_t nCodePage;
    const char* pszConverter;  // ICU's name
};

// In order of the number (SlotOf below).
constexpr STWindowsPage kPages[] = {
    {437, "ibm-437"},          {850, "ibm-850"},          {874, "windows-874"},      {932, "windows-31j"},
    {936, "windows-936"},      {949, "windows-949"},      {950, "windows-950"},      {1250, "windows-1250"},
    {1251, "windows-1251"},    {1252, "windows-1252"},    {1253, "windows-1253"},    {1254, "windows-1254"},
    {1255, "windows-1255"},    {1256, "windows-1256"},    {1257, "windows-1257"},    {1258, "windows-1258"},
};

struct STWindowsByte {
    uint16_t nCodePage;
    uint8_t nByte;
    char16_t cChar;
};

// The single bytes whose Windows character ICU's converter does not give: the private-use
// characters Windows keeps for bytes of no character (so they come back as the same bytes), a
// Hebrew point ICU leaves out, the micro sign of 437, and the control bytes 0x1A, 0x1C and 0x7F
// that ICU's IBM-based tables of 437, 850 and 932 rotate among themselves.
constexpr STWindowsByte kWindowsBytes[] = {
    {437, 0x1A, 0x001A},  {437, 0x1C, 0x001C},  {437, 0x7F, 0x007F},  {437, 0xE6, 0x00B5},
    {850, 0x1A, 0x001A},  {850, 0x1C, 0x001C},  {850, 0x7F, 0x007F},
    {932, 0x1A, 0x001A},  {932, 0x1C, 0x001C},  {932, 0x7F, 0x007F},  {932, 0x80, 0x0080},
    {932, 0xA0, 0xF8F0},  {932, 0xFD, 0xF8F1},  {932, 0xFE, 0xF8F2},  {932, 0xFF, 0xF8F3},
    {1253, 0xAA, 0xF8F9}, {1253, 0xD2, 0xF8FA}, {1253, 0xFF, 0xF8FB},
    {1255, 0xCA, 0x05BA}, {1255, 0xD9, 0xF88D}, {1255, 0xDA, 0xF88E}, {1255, 0xDB, 0xF88F},
    {1255, 0xDC, 0xF890}, {1255, 0xDD, 0xF891}, {1255, 0xDE, 0xF892}, {1255, 0xDF, 0xF893},
    {1255, 0xFB, 0xF894}, {1255, 0xFC, 0xF895}, {1255, 0xFF, 0xF896},
    {1257, 0xA1, 0xF8FC}, {1257, 0xA5, 0xF8FD},
};

struct CConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, CConverterCloser>;

enum class EDecoded { kCharacter, kNothing, kCutOff };

// One character from exactly these bytes, or why not.
EDecoded DecodeOne(UConverter* converter, const uint8_t* bytes, size_t size, char16_t& out) {
    ucnv_reset(converter);
    UChar buffer[4];
    UChar* target = buffer;
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* end = source + size;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, buffer + std::size(buffer), &source, end, nullptr, true, &status);
    if (status == U_TRUNCATED_CHAR_FOUND) return EDecoded::kCutOff;
    if (U_FAILURE(status) || source != end || target != buffer + 1) return EDecoded::kNothing;
    out = buffer[0];
    return EDecoded::kCharacter;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number in a name of the forms 1252, CP1252, WINDOWS-1252, WINDOWS1252, MS932, IBM437.
uint32_t NumberOf(std::string_view name) {
    for (std::string_view prefix : {"WINDOWS-", "WINDOWS", "CP", "MS", "IBM-", "IBM"}) {
        if (name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view digits = name.substr(prefix.size());
        if (!IsDigits(digits) || digits.size() > 5) return 0;
        const uint32_t number = static_cast<uint32_t>(std::stoul(std::string(digits)));
        // IBM numbers only the OEM pages the same as Windows'.
        if (prefix.substr(0, 3) == "IBM" && number != 437 && number != 850) return 0;
        return number;
    }
    return IsDigits(name) && name.size() <= 5 ? static_cast<uint32_t>(std::stoul(std::string(name))) : 0;
}

struct STAlias {
    const char* pszName;
    uint16_t nCodePage;
};
// iconv's other names of these very pages, and the names Windows itself gives its double-byte
// pages (shift_jis, gb2312, ks_c_5601-1987, big5), which iconv takes for the national standards
// those pages extend: the server's text is in the Windows page.
constexpr STAlias kAliases[] = {
    {"MS-ANSI", 1252},    {"MS-EE", 1250},       {"MS-CYRL", 1251},        {"MS-GREEK", 1253}, {"MS-TURK", 1254},
    {"MS-HEBR", 1255},    {"MS-ARAB", 1256},     {"WINBALTRIM", 1257},     {"WINDOWS-31J", 932}, {"CSWINDOWS31J", 932},
    {"SHIFT_JIS", 932},   {"SHIFT-JIS", 932},    {"SJIS", 932},            {"MS_KANJI", 932},  {"CSSHIFTJIS", 932},
    {"GB2312", 936},      {"GBK", 936},          {"KS_C_5601-1987", 949},  {"UHC", 949},       {"MSCP949", 949},
    {"BIG5", 950},        {"BIG-5", 950},        {"CSBIG5", 950},
};

}  // namespace

namespace {

// The place of a code page in kPages; -1 for none. Asked for every value, so no search.
int SlotOf(uint32_t codePage) {
    switch (codePage) {
    case 437: return 0;
    case 850: return 1;
    case 874: return 2;
    case 932: return 3;
    case 936: return 4;
    case 949: return 5;
    case 950: return 6;
    default: return codePage >= 1250 && codePage <= 1258 ? int(7 + codePage - 1250) : -1;
    }
}

}  // namespace

bool CCodePageTable::Covers(uint32_t codePage) { return SlotOf(codePage) >= 0; }

const CCodePageTable* CCodePageTable::For(uint32_t codePage) {
    struct STSlot {
        std::once_flag once;
        std::unique_ptr<CCodePageTable> table;
        std::atomic<bool> bBuilt{false};
    };
    static STSlot slots[std::size(kPages)];
    const int index = SlotOf(codePage);
    if (index < 0) return nullptr;
    STSlot& slot = slots[index];
    if (!slot.bBuilt.load(std::memory_order_acquire)) {
        std::call_once(slot.once, [&] {
            slot.table = Build(codePage, kPages[index].pszConverter);
            slot.bBuilt.store(true, std::memory_order_release);
        });
    }
    return slot.table.get();
}

const CCodePageTable* CCodePageTable::Named(std::string_view name) {
    name = name.substr(0, name.find("//"));  // iconv's //TRANSLIT and //IGNORE
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    for (const STAlias& alias : kAliases)
        if (upper == alias.pszName) return For(alias.nCodePage);
    const uint32_t number = NumberOf(upper);
    return number ? For(number) : nullptr;
}

std::unique_ptr<CCodePageTable> CCodePageTable::Build(uint32_t codePage, const char* converterName) {
    std::unique_ptr<CCodePageTable> table(new CCodePageTable(codePage));
    if (!table->Fill(converterName)) return nullptr;
    for (const STWindowsByte& fix : kWindowsBytes)
        if (fix.nCodePage == codePage) table->m_singles[fix.nByte] = fix.cChar;
    return table;
}

bool CCodePageTable::Fill(const char* converterName) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(converterName, &status));
    if (U_FAILURE(status)) return false;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return false;
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        char16_t c = u'\uFFFD';
        const EDecoded decoded = DecodeOne(converter.get(), &byte, 1, c);
        m_leads[b] = decoded == EDecoded::kCutOff;
        m_singles[b] = decoded == EDecoded::kCharacter ? c : u'\uFFFD';
    }
    if (std::none_of(m_leads.begin(), m_leads.end(), [](bool lead) { return lead; })) return true;
    m_pairs.assign(1u << 16, kNone);
    for (int lead = 0; lead < 256; ++lead) {
        if (!m_leads[lead]) continue;
        for (int trail = 0; trail < 256; ++trail) {
            const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            char16_t c = kNone;
            if (DecodeOne(converter.get(), pair, 2, c) == EDecoded::kCharacter) m_pairs[lead << 8 | trail] = c;
        }
    }
    return true;
}

size_t AsciiPrefix(const uint8_t* bytes, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < size && bytes[i] < 0x80) ++i;
    return i;
}

void CCodePageTable::Widen(const uint8_t* bytes, size_t size, std::u16string& out) const {
    const size_t base = out.size();
    out.resize(base + size);  // never more characters than bytes
    char16_t* p = out.data() + base;
    if (!IsDoubleByte()) {
        for (size_t i = 0; i < size; ++i) p[i] = m_singles[bytes[i]];
        return;
    }
    size_t n = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (!m_leads[b]) {
            p[n++] = m_singles[b];
        } else if (i + 1 == size || bytes[i + 1] == 0) {
            p[n++] = u'\uFFFD';  // a zero ends the text: it is no trail byte
        } else {
            const char16_t c = m_pairs[b << 8 | bytes[++i]];
            p[n++] = c == kNone ? u'\uFFFD' : c;
        }
    }
    out.resize(base + n);
}

const std::vector<uint16_t>& CCodePageTable::Reverse() const {
    std::call_once(m_reverseOnce, [this] {
        m_reverse.assign(1u << 16, 0);
        // The first bytes of a character win, single bytes before pairs.
        for (int b = 1; b < 256; ++b)
            if (!m_leads[b] && m_singles[b] != u'\uFFFD' && m_reverse[m_singles[b]] == 0)
                m_reverse[m_singles[b]] = static_cast<uint16_t>(b);
        for (size_t pair = 0; pair < m_pairs.size(); ++pair)
            if (m_pairs[pair] != kNone && m_reverse[m_pairs[pair]] == 0) m_reverse[m_pairs[pair]] = static_cast<uint16_t>(pair);
    });
    return m_reverse;
}

std::string CCodePageTable::Narrow(std::u16string_view text) const {
    const std::vector<uint16_t>& reverse = Reverse();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const uint16_t bytes = reverse[c];
        if (c == 0) {
            out += '\0';
        } else if (bytes == 0) {
            // A surrogate pair is one character, so one '?'.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
            out += '?';
        } else if (bytes > 0xFF) {
            out += static_cast<char>(bytes >> 8);
            out += static_cast<char>(bytes & 0xFF);
        } else {
            out += static_cast<char>(bytes);
        }
    }
    return out;
}

}  // namespace ferrox
