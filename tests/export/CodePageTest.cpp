// 8-bit text of every code page a collation names widens, by the export's own conversion, as the
// server widens it. The characters expected are Microsoft's, never the code under test's: for
// the single-byte pages every byte from data/codepages/windows_sbcs.txt (copied from the
// WindowsBestFit and cp437 / cp850 tables), for the double-byte pages the literal cases below
// (from the same files' MBTABLE and DBCSTABLE sections).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/DataConversion.h"
#include "platform/Collations.h"
#include "platform/TextCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string Convert(uint32_t codePage, const Bytes& bytes) {
    return CDataConversion(codePage).ConvertChar(bytes.data(), bytes.size());
}

// Code page -> the character of each byte 0x80-0xFF.
std::map<uint32_t, std::vector<char16_t>> SingleByteTables() {
    std::map<uint32_t, std::vector<char16_t>> tables;
    std::ifstream in(TARNWICK_TEST_DATA_DIR "/codepages/windows_sbcs.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        uint32_t codePage = 0;
        unsigned first = 0, c = 0;
        fields >> codePage >> std::hex >> first;
        std::vector<char16_t>& table = tables[codePage];
        EXPECT_EQ(table.size() + 0x80, first) << line;
        while (fields >> c) table.push_back(static_cast<char16_t>(c));
    }
    return tables;
}

const std::set<uint32_t> kDoubleBytePages = {932, 936, 949, 950};

// Every code page a collation names, by walking every designator and SQL sort order.
std::set<uint32_t> CollationCodePages() {
    std::set<uint32_t> pages;
    auto visit = [&](uint32_t id) {
        if (auto c = ferrox::DescribeCollation(static_cast<int32_t>(id)); c && c->nCodePage != 0) pages.insert(c->nCodePage);
    };
    for (uint32_t version = 0; version < 8; ++version)
        for (uint32_t index = 0; index < 256; ++index) visit((version << 17) | 0x10000 | index);
    for (uint32_t order = 1; order < 256; ++order) visit(order << 24);
    return pages;
}

TEST(CodePages, EveryCodePageACollationNamesHasItsCases) {
    std::set<uint32_t> covered = kDoubleBytePages;
    for (const auto& [codePage, table] : SingleByteTables()) {
        EXPECT_EQ(table.size(), 128u) << codePage;
        covered.insert(codePage);
    }
    EXPECT_EQ(CollationCodePages(), covered);
}

// Each byte alone, between ASCII letters, and all of them in one value: the character Windows
// gives it, the bytes it keeps for no character included (0x81 of 1252 is U+0081).
TEST(CodePages, EveryByteOfTheSingleBytePagesWidensAsTheServerWidensIt) {
    for (const auto& [codePage, high] : SingleByteTables()) {
        SCOPED_TRACE(codePage);
        Bytes all;
        std::u16string expected;
        for (unsigned b = 1; b < 256; ++b) {
            const char16_t c = b < 0x80 ? char16_t(b) : high[b - 0x80];
            ASSERT_EQ(Convert(codePage, {uint8_t(b)}), std::u16string(1, c)) << std::hex << b;
            ASSERT_EQ(Convert(codePage, {'a', uint8_t(b), 'z'}), std::u16string({u'a', c, u'z'})) << std::hex << b;
            all.push_back(uint8_t(b));
            expected += c;
        }
        EXPECT_EQ(Convert(codePage, all), expected);
    }
}

// The column of an unknown collation reads in the ANSI code page, Windows-1252 unless set.
TEST(CodePages, TheAnsiCodePageIsWindows1252ByDefault) {
    const auto high = SingleByteTables().at(1252);
    ASSERT_EQ(ferrox::CAnsiCodePage::GetAnsiCodePage(), "WINDOWS-1252");
    for (unsigned b = 0x80; b < 256; ++b)
        EXPECT_EQ(Convert(0, {uint8_t(b)}), std::u16string(1, high[b - 0x80])) << std::hex << b;
}

struct STDoubleByteCase {
    uint32_t nCodePage;
    const char* pszWhat;
    Bytes bytes;
    std::u16string text;
};

// Single bytes outside ASCII, byte pairs of every row kind, and the gaps: a lead byte with a
// trail byte its row has no character for, or with none at all. Where Windows' own conversion
// puts its default character (U+30FB in 932, '?' in the others) for such a gap, the export
// writes U+FFFD, which says what it is.
const STDoubleByteCase kDoubleByteCases[] = {
    {932, "halfwidth katakana, one byte each", {0xA1, 0xB1, 0xDF}, u"\uFF61\uFF71\uFF9F"},
    {932, "bytes of no character: 0x80, 0xA0, 0xFD-0xFF", {0x80, 0xA0, 0xFD, 0xFE, 0xFF}, u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
    {932, "backslash and tilde stay ASCII", {0x5C, 0x7E}, u"\\~"},
    {932, "first pair", {0x81, 0x40}, u"\u3000"},
    {932, "pairs Windows-31J and Shift_JIS map apart",
     {0x81, 0x5F, 0x81, 0x60, 0x81, 0x61, 0x81, 0x7C, 0x81, 0x91, 0x81, 0x92, 0x81, 0xCA},
     u"\uFF3C\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2"},
    {932, "trail bytes below and above 0x80", {0x81, 0x7E, 0x81, 0x80, 0x81, 0xFC}, u"\u00D7\u00F7\u25EF"},
    {932, "hiragana and katakana", {0x82, 0x9F, 0x82, 0xA0, 0x82, 0xF1, 0x83, 0x40}, u"\u3041\u3042\u3093\u30A1"},
    {932, "kanji of both lead ranges, IBM extensions included",
     {0x88, 0x9F, 0xE0, 0xC5, 0xEA, 0xA3, 0xFA, 0x61, 0xFB, 0x77}, u"\u4E9C\u500F\u51DC\u4FC9\u52AF"},
    {932, "a trail byte its row leaves out", {0x81, 0xAD, 'a'}, u"\uFFFDa"},
    {932, "a lead byte before a byte no pair ends on", {0x81, 0x20, 'a'}, u"\uFFFDa"},
    {932, "a lead byte the value ends on", {'a', 0x81}, u"a\uFFFD"},
    {936, "the euro sign and 0xFF", {0x80, 0xFF}, u"\u20AC\uF8F5"},
    {936, "first and last of a row", {0x81, 0x40, 0x81, 0xFE}, u"\u4E02\u4FA2"},
    {936, "trail bytes below and above 0x80", {0x81, 0x7E, 0x81, 0x80}, u"\u4E8A\u4E90"},
    {936, "punctuation and full width forms", {0xA1, 0xA1, 0xA1, 0xAB, 0xA3, 0xA4, 0xA3, 0xFE}, u"\u3000\uFF5E\uFFE5\uFFE3"},
    {936, "user-defined pairs", {0xA1, 0x40, 0xA2, 0xAB, 0xA4, 0xF4}, u"\uE4C6\uE766\uE772"},
    {936, "0x7F and 0xFF end no pair", {0x81, 0x7F, 0x81, 0xFF, 'a'}, u"\uFFFD\uFFFDa"},
    {936, "a lead byte the value ends on", {0xD6, 0xD0, 0xCE}, u"\u4E2D\uFFFD"},
    {949, "0x80 and 0xFF", {0x80, 0xFF}, u"\u0080\uF8F7"},
    {949, "unified Hangul code beyond EUC-KR", {0x81, 0x41, 0x81, 0xFE, 0x82, 0xB4}, u"\uAC02\uAD13\uADA1"},
    {949, "a trail byte its row leaves out", {0x81, 0x5B, 'a'}, u"\uFFFDa"},
    {949, "a lead byte the value ends on", {0x81}, u"\uFFFD"},
    {950, "0x80 and 0xFF", {0x80, 0xFF}, u"\u0080\uF8F8"},
    {950, "user-defined pairs", {0x81, 0x40, 0x81, 0xFE, 0x82, 0x40}, u"\uEEB8\uEF54\uEF55"},
    {950, "ideographs", {0xAE, 0x40, 0xAE, 0xA1, 0xB0, 0xAE, 0xB3, 0x7E}, u"\u54E6\u6063\u4E7E\u9014"},
    {950, "trail bytes 0x7F to 0xA0 end no pair", {0xAE, 0x7F, 0xAE, 0x80, 0xAE, 0xA0, 'a'}, u"\uFFFD\uFFFD\uFFFDa"},
    {950, "a lead byte the value ends on", {'a', 0xB0}, u"a\uFFFD"},
};

TEST(CodePages, DoubleBytePagesWidenAsTheServerWidensThem) {
    for (const STDoubleByteCase& c : kDoubleByteCases) {
        SCOPED_TRACE(std::to_string(c.nCodePage) + ": " + c.pszWhat);
        EXPECT_EQ(Convert(c.nCodePage, c.bytes), c.text);
    }
    // Below 0x80 every byte is ASCII and none a lead byte.
    for (uint32_t codePage : kDoubleBytePages) {
        Bytes ascii;
        std::u16string expected;
        for (uint8_t b = 1; b < 0x80; ++b) {
            ascii.push_back(b);
            expected += char16_t(b);
        }
        EXPECT_EQ(Convert(codePage, ascii), expected) << codePage;
    }
}

// The lead bytes of each page, each alone at the end of a value: half a character.
TEST(CodePages, EveryLeadByteOfTheDoubleBytePagesWaitsForItsTrail) {
    const std::map<uint32_t, std::vector<std::pair<uint8_t, uint8_t>>> leads = {
        {932, {{0x81, 0x9F}, {0xE0, 0xFC}}}, {936, {{0x81, 0xFE}}}, {949, {{0x81, 0xFE}}}, {950, {{0x81, 0xFE}}}};
    for (const auto& [codePage, ranges] : leads)
        for (unsigned b = 0x80; b < 256; ++b) {
            bool lead = false;
            for (const auto& [from, to] : ranges) lead = lead || (b >= from && b <= to);
            const std::u16string alone = Convert(codePage, {'a', uint8_t(b)});
            ASSERT_EQ(alone.size(), 2u);
            EXPECT_EQ(alone[1] == u'\uFFFD', lead) << codePage << " " << std::hex << b;
        }
}

// glibc's converters of 1255 and 1258 held a letter back until they knew no combining mark
// follows it, and lost it at the end of the value. Windows keeps every byte a character of its
// own: a combining mark stays one, after its letter.
TEST(CodePages, ValuesEndingInALetterThatCouldTakeAMarkKeepIt) {
    const struct {
        uint32_t nCodePage;
        Bytes bytes;
        std::u16string text;
    } cases[] = {
        {1258, {'H', 0xF4, 0xEC, ' ', '/', ' ', 'S', 'k', 'y', 'l', 'a', 'k', 'e'}, u"H\u00F4\u0301 / Skylake"},
        {1258, {'T', 'h', 0xE0, 'n', 'h', ' ', 'p', 'h', 0xF4, 0xD2}, u"Th\u00E0nh ph\u00F4\u0309"},
        {1258, {0xE2}, u"\u00E2"},
        {1258, {'a', 0xEC, 'e'}, u"a\u0301e"},
        {1255, {0xF9, 0xEC, 0xE5, 0xED}, u"\u05E9\u05DC\u05D5\u05DD"},
        {1255, {0xE0, 0xC8}, u"\u05D0\u05B8"},
        {1255, {0xE1, 0xC4, 0xE9}, u"\u05D1\u05B4\u05D9"},
    };
    // One conversion for every value, as the export converts a column: none starts with what
    // another left behind.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            CDataConversion conversion(c.nCodePage);
            EXPECT_EQ(conversion.ConvertChar(c.bytes.data(), c.bytes.size()), c.text) << c.nCodePage;
        }
}

// The ANSI code page takes the names iconv takes: a name of a Windows page gives the server's
// table (SHIFT_JIS included, where glibc's own Shift_JIS differs); any other, ICU's or glibc's
// converter of that name, which must neither drop what it holds at the end of a value (TCVN
// composes like glibc's 1258) nor a byte it cannot take.
TEST(CodePages, TheAnsiCodePageTakesIconvNames) {
    const struct {
        const char* pszName;
        Bytes bytes;
        std::u16string text;
    } cases[] = {
        {"CP1258", {'S', 'k', 'y', 'l', 'a', 'k', 'e', 0xE0}, u"Skylake\u00E0"},
        {"windows-1255//TRANSLIT", {0xF9, 0xD9}, u"\u05E9\uF88D"},
        {"1252", {0x81, 0x80}, u"\u0081\u20AC"},
        {"MS-ANSI", {0x9D}, u"\u009D"},
        {"SHIFT_JIS", {0x81, 0x60, 0x5C}, u"\uFF5E\\"},
        {"UHC", {0x81, 0x41}, u"\uAC02"},
        {"ISO-8859-2", {0xA1, 0xFF}, u"\u0104\u02D9"},
        {"EUC-KR", {0xB0, 0xA1, 0xFF, 'a'}, u"\uAC00\uFFFDa"},
        {"EUC-KR", {'a', 0xB0}, u"a\uFFFD"},
        {"ISO-8859-16", {0xA1, 0xAA}, u"\u0104\u0218"},
        {"TCVN", {'a', 0xB3, 'a'}, u"\u00E1a"},
        {"EUC-JP-MS", {0xA4, 0xA2, 0xFF, 'a'}, u"\u3042\uFFFDa"},
    };
    const std::string saved = ferrox::CAnsiCodePage::GetAnsiCodePage();
    for (const auto& c : cases) {
        ferrox::CAnsiCodePage::SetAnsiCodePage(c.pszName);
        EXPECT_EQ(Convert(0, c.bytes), c.text) << c.pszName;
    }
    // The letter one value ends on is not held for a mark the next one starts with.
    ferrox::CAnsiCodePage::SetAnsiCodePage("TCVN");
    EXPECT_EQ(Convert(0, {0xB3, 'a'}), u"\u0301a");
    EXPECT_EQ(Convert(0, {0xB3, 'b'}), u"\u0301b");
    ferrox::CAnsiCodePage::SetAnsiCodePage(saved);
}

}  // namespace
