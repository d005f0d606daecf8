#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "TestBytes.h"
#include "TestFiles.h"
#include "XmlValues.h"
#include "conversion/DataConversion.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testbytes::Cat;
using testbytes::Le;
Bytes DateTime(int32_t day, int32_t ticks) { return Cat(Le(ticks, 4), Le(day, 4)); }
Bytes SmallDateTime(uint16_t day, uint16_t minutes) { return Cat(Le(minutes, 2), Le(day, 2)); }
Bytes Double(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Le(static_cast<int64_t>(bits), 8);
}
Bytes Single(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Le(bits, 4);
}
Bytes Text(const char* s, size_t n) { return Bytes(s, s + n); }
std::u16string Repeat(std::u16string_view piece, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}
Bytes Decimal(uint8_t sign, unsigned __int128 magnitude, int width) {
    Bytes b{sign};
    for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(magnitude >> (8 * i)));
    return b;
}

struct STCase {
    const char* name;
    uint8_t type;
    Bytes bytes;
    uint8_t scale;
    std::u16string preview;
    std::u16string exported;
};

std::u16string Preview(const STCase& c) {
    return CDataConversion::ConvertForPreview(c.bytes.data(), c.type, static_cast<uint16_t>(c.bytes.size()), c.scale, nullptr);
}
std::u16string Export(const STCase& c) {
    return CSqlScriptManager::ConvertValue(c.bytes.data(), c.type, static_cast<uint16_t>(c.bytes.size()), c.scale, nullptr);
}

std::string Show(const std::u16string& s) { return ferrox::Utf16ToUtf8(s); }

void CheckCases(const std::vector<STCase>& cases) {
    for (const STCase& c : cases) {
        EXPECT_EQ(Show(Preview(c)), Show(c.preview)) << c.name << " (preview)";
        EXPECT_EQ(Show(Export(c)), Show(c.exported)) << c.name << " (export)";
    }
}

const unsigned __int128 k38Nines = [] {
    unsigned __int128 v = 0;
    for (int i = 0; i < 38; ++i) v = v * 10 + 9;
    return v;
}();

}  // namespace

TEST(ValueConversion, ExactNumbers) {
    CheckCases({
        {"tinyint FF", 48, {0xFF}, 0, u"255", u"255"},
        {"smallint FFFF", 52, {0xFF, 0xFF}, 0, u"-1", u"-1"},
        {"int min", 56, Le(INT32_MIN, 4), 0, u"-2147483648", u"-2147483648"},
        {"bigint", 127, Le(-5000000000LL, 8), 0, u"-5000000000", u"-5000000000"},
        {"bigint max", 127, Le(INT64_MAX, 8), 0, u"9223372036854775807", u"9223372036854775807"},
        {"int of 3 bytes", 56, {1, 2, 3}, 0, u"", u""},
        {"bit set", 104, {0x08}, 0, u"True", u"1"},
        {"bit clear", 104, {0x00}, 0, u"False", u"0"},
        {"smallmoney -1", 122, {0xFF, 0xFF, 0xFF, 0xFF}, 0, u"-0.0001", u"-0.0001"},
        {"smallmoney min", 122, Le(INT32_MIN, 4), 0, u"-214748.3648", u"-214748.3648"},
        {"money 0", 60, Le(0, 8), 0, u"0.0000", u"0.0000"},
        {"money 12345", 60, Le(123450000, 8), 0, u"12345.0000", u"12345.0000"},
        {"money min", 60, Le(INT64_MIN, 8), 0, u"-922337203685477.5808", u"-922337203685477.5808"},
        {"money max", 60, Le(INT64_MAX, 8), 0, u"922337203685477.5807", u"922337203685477.5807"},
        {"money of 7 bytes", 60, Bytes(7, 1), 0, u"", u""},
        {"decimal 123.45", 106, Decimal(1, 12345, 4), 2, u"123.45", u"123.45"},
        {"decimal -0.05", 106, Decimal(0, 5, 4), 2, u"-0.05", u"-0.05"},
        {"decimal 0.00", 106, Decimal(1, 0, 4), 2, u"0.00", u"0.00"},
        {"numeric 0 scale 0", 108, Decimal(1, 0, 4), 0, u"0", u"0"},
        {"decimal 0 scale 3", 106, Decimal(1, 0, 8), 3, u"0.000", u"0.000"},
        {"decimal -0.00", 106, Decimal(0, 0, 4), 2, u"-0.00", u"-0.00"},
        {"decimal 38 nines", 106, Decimal(1, k38Nines, 16), 0, u"99999999999999999999999999999999999999",
         u"99999999999999999999999999999999999999"},
        {"decimal 38 digits scale 38", 106, Decimal(0, k38Nines, 16), 38,
         u"-0.99999999999999999999999999999999999999", u"-0.99999999999999999999999999999999999999"},
        {"decimal 12 bytes", 106, Decimal(1, (unsigned __int128)1 << 90, 12), 4, u"123794003928538027489912.4224",
         u"123794003928538027489912.4224"},
        {"decimal of 6 bytes", 106, Bytes(6, 1), 0, u"", u""},
    });
}

TEST(ValueConversion, FloatsReadBackExactlyInTheExportForm) {
    CheckCases({
        {"float 3.5", 62, Double(3.5), 0, u"3.500000", u"3.5"},
        {"float 0.1", 62, Double(0.1), 0, u"0.100000", u"0.1"},
        {"float 1e17", 62, Double(1e17), 0, u"1.000000e+17", u"1e+17"},
        {"float 1e16", 62, Double(1e16), 0, u"10000000000000000.000000", u"1e+16"},
        {"float small", 62, Double(1e-10), 0, u"0.000000", u"1e-10"},
        {"float -2/3", 62, Double(-2.0 / 3.0), 0, u"-0.666667", u"-0.6666666666666666"},
        {"float short", 62, Bytes(4, 0), 0, u"", u""},
        {"real 0.1", 59, Single(0.1f), 0, u"0.100000", u"0.1"},
        {"real 2^24", 59, Single(16777216.0f), 0, u"16777216.000000", u"16777216"},
        {"real short", 59, Bytes(3, 0), 0, u"", u""},
    });
    // Every exported float reads back as the same double.
    for (double v : {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -123456.789e-200}) {
        const Bytes b = Double(v);
        const std::u16string text = CSqlScriptManager::ConvertValue(b.data(), 62, 8, 0, nullptr);
        EXPECT_EQ(std::strtod(Show(text).c_str(), nullptr), v) << Show(text);
    }
}

TEST(ValueConversion, DatesAndTimes) {
    CheckCases({
        {"datetime example", 61, DateTime(38516, 14859000), 0, u"06/15/2005  01:45:30 PM", u"06/15/2005  13:45:30.000"},
        {"datetime day 0", 61, DateTime(0, 0), 0, u"01/01/1900  12:00:00 AM", u"01/01/1900  00:00:00.000"},
        {"datetime 12:30", 61, DateTime(0, 12 * 3600 * 300 + 30 * 60 * 300), 0, u"01/01/1900  12:30:00 PM",
         u"01/01/1900  12:30:00.000"},
        {"datetime 00:30", 61, DateTime(0, 30 * 60 * 300), 0, u"01/01/1900  12:30:00 AM", u"01/01/1900  00:30:00.000"},
        {"datetime 1 tick", 61, DateTime(0, 1), 0, u"01/01/1900  12:00:00 AM", u"01/01/1900  00:00:00.003"},
        {"datetime 2 ticks", 61, DateTime(0, 2), 0, u"01/01/1900  12:00:00 AM", u"01/01/1900  00:00:00.007"},
        {"datetime 3 ticks", 61, DateTime(0, 3), 0, u"01/01/1900  12:00:00 AM", u"01/01/1900  00:00:00.010"},
        {"datetime first", 61, DateTime(-53690, 0), 0, u"01/01/1753  12:00:00 AM", u"01/01/1753  00:00:00.000"},
        {"datetime last", 61, DateTime(2958463, 25919999), 0, u"12/31/9999  11:59:59 PM", u"12/31/9999  23:59:59.997"},
        {"datetime leap day", 61, DateTime(36583, 0), 0, u"02/29/2000  12:00:00 AM", u"02/29/2000  00:00:00.000"},
        {"datetime past 9999", 61, DateTime(2958464, 0), 0, u"", u""},
        {"datetime before 1753", 61, DateTime(-53691, 0), 0, u"", u""},
        {"datetime a whole day of ticks", 61, DateTime(0, 25920000), 0, u"", u""},
        {"datetime negative ticks", 61, DateTime(0, -1), 0, u"", u""},
        {"datetime of 6 bytes", 61, Bytes(6, 0), 0, u"", u""},
        {"smalldatetime last", 58, SmallDateTime(65535, 1439), 0, u"06/06/2079  11:59:00 PM", u"06/06/2079  23:59:00"},
        {"smalldatetime 1440 minutes", 58, SmallDateTime(0, 1440), 0, u"", u""},
    });
}

TEST(ValueConversion, CalendarAgreesWithTheCivilCalendarOverTheDatetimeRange) {
    using namespace std::chrono;
    const sys_days epoch = sys_days(year{1900} / January / 1);
    for (int64_t d = -53690; d <= 2958463; ++d) {
        const year_month_day ymd(epoch + days(d));
        const tarnwick::STCivilDate got = tarnwick::CivilFromDayNumber(d);
        ASSERT_EQ(got.nYear, int(ymd.year())) << d;
        ASSERT_EQ(got.nMonth, unsigned(ymd.month())) << d;
        ASSERT_EQ(got.nDay, unsigned(ymd.day())) << d;
    }
}

TEST(ValueConversion, IdentifiersBinaryAndText) {
    Bytes guid(16);
    for (int i = 0; i < 16; ++i) guid[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 0x11);
    const Bytes cp1252 = {'a', 0x80, 0x93, 0x94, 0x96, 0x99};
    const Bytes element = xmltest::Element(u"a");
    CheckCases({
        {"guid", 36, guid, 0, u"33221100-5544-7766-8899-AABBCCDDEEFF", u"33221100-5544-7766-8899-AABBCCDDEEFF"},
        {"guid short", 36, Bytes(15, 1), 0, u"", u""},
        {"binary", 173, {0x0A, 0xFF}, 0, u"0x0AFF", u"0AFF"},
        {"varbinary", 165, {0x0A, 0xFF}, 0, u"0x0AFF", u"0AFF"},
        {"image in row", 34, {0x0A}, 0, u"0x0A", u"0A"},
        // The preview shows the first 32 bytes and the size; the export every byte.
        {"varbinary of 40 bytes", 165, Bytes(40, 0xAB), 0, u"0x" + Repeat(u"AB", 32) + u"\u2026 (40 bytes)",
         Repeat(u"AB", 40)},
        {"timestamp", 189, Le(1, 8), 0, u"0x0100000000000000", u""},
        {"char keeps its zero bytes", 175, Text("ab\0cd", 5), 0, std::u16string(u"ab\0cd", 5), std::u16string(u"ab\0cd", 5)},
        {"char code page", 175, cp1252, 0, u"a\u20AC\u201C\u201D\u2013\u2122", u"a\u20AC\u201C\u201D\u2013\u2122"},
        {"varchar code page", 167, cp1252, 0, u"a\u20AC\u201C\u201D\u2013\u2122", u"a\u20AC\u201C\u201D\u2013\u2122"},
        {"text in row", 35, Text("x y", 3), 0, u"x y", u"x y"},
        {"nchar", 239, Text("h\0i\0", 4), 0, u"hi", u"hi"},
        {"nvarchar odd byte", 231, Text("h\0i", 3), 0, u"h", u"h"},
        {"ntext keeps its zero characters", 99, Text("a\0\0\0b\0", 6), 0, std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3)},
        {"xml empty element", 241, element, 0, u"<a/>", u"<a/>"},
        {"xml text escaped", 241, xmltest::Element(u"a", u"x<y&z"), 0, u"<a>x&lt;y&amp;z</a>", u"<a>x&lt;y&amp;z</a>"},
        {"xml of no node", 241, {0xDF, 0xFF, 0x01, 0xB0, 0x04}, 0, u"", u""},
        // Not binary XML: the preview says so, the export writes NULL rather than the bytes as text.
        {"xml as UTF-16 text", 241, Cat(Bytes(7, 0xEE), xmltest::Utf16(u"<a/>")), 0, u"<Damaged xml>", u""},
        {"xml short", 241, Bytes(5, 0), 0, u"<Damaged xml>", u""},
        {"xml element not closed", 241, Bytes(element.begin(), element.end() - 1), 0, u"<Damaged xml>", u""},
        {"unknown type", 250, {1, 2}, 0, u"", u""},
        {"clr type as bytes", 240, {1, 2}, 0, u"0x0102", u"0102"},
    });
}

TEST(ValueConversion, Variants) {
    CheckCases({
        {"int 7", 98, {56, 1, 7, 0, 0, 0}, 0, u"7", u"7"},
        {"bit", 98, {104, 1, 1}, 0, u"1", u"1"},
        {"money", 98, Cat({60, 1}, Le(10000, 8)), 0, u"1.0000", u"1.0000"},
        {"decimal", 98, Cat({106, 1, 10, 2}, Decimal(1, 12345, 4)), 0, u"123.45", u"123.45"},
        {"datetime", 98, Cat({61, 1}, DateTime(38516, 14859000)), 0, u"06/15/2005  01:45:30 PM",
         u"06/15/2005  13:45:30.000"},
        {"datetime ms", 98, Cat({61, 1}, DateTime(38516, 14859001)), 0, u"06/15/2005  01:45:30 PM",
         u"06/15/2005  13:45:30.003"},
        {"smalldatetime", 98, Cat({58, 1}, SmallDateTime(38516, 825)), 0, u"06/15/2005  01:45:00 PM",
         u"06/15/2005  13:45:00"},
        {"float small", 98, Cat({62, 1}, Double(1e-10)), 0, u"0.000000", u"1e-10"},
        {"float -2/3", 98, Cat({62, 1}, Double(-2.0 / 3.0)), 0, u"-0.666667", u"-0.6666666666666666"},
        {"real 0.1", 98, Cat({59, 1}, Single(0.1f)), 0, u"0.100000", u"0.1"},
        {"float short", 98, {62, 1, 0, 0, 0}, 0, u"", u""},
        {"varbinary", 98, {165, 1, 2, 0, 0xAB, 0xCD}, 0, u"ABCD", u"ABCD"},
        {"varchar", 98, {167, 1, 2, 0, 9, 4, 0xD0, 0, 'a', 'b'}, 0, u"ab", u"ab"},
        {"nvarchar", 98, {231, 1, 4, 0, 9, 4, 0xD0, 0, 'a', 0, 'b', 0}, 0, u"ab", u"ab"},
        {"shorter than its offset", 98, {167, 1, 2, 0}, 0, u"", u""},
        {"unknown base", 98, {241, 1, 0, 0}, 0, u"", u""},
        {"one byte", 98, {56}, 0, u"", u""},
    });
}

TEST(ValueConversion, PreviewEntries) {
    const uint8_t b = 0x0A;
    EXPECT_EQ(CDataConversion::PreviewEntryText(0, nullptr, 56, 0, 0, nullptr), u"NULL");
    EXPECT_EQ(CDataConversion::PreviewEntryText(0x8000, nullptr, 167, 0, 0, nullptr), u"");
    EXPECT_EQ(CDataConversion::PreviewEntryText(1, &b, 104, 3, 0, nullptr), u"True");
    const uint8_t c = 0x02;
    EXPECT_EQ(CDataConversion::PreviewEntryText(1, &c, 104, 3, 0, nullptr), u"False");
}

// Named values appended one after the other to one long-value file, as a table's are.
class LongValueConversion : public ::testing::Test {
protected:
    void Put(const std::string& name, const std::string& bytes) {
        const std::string path = folder.File("store") + ".long";
        std::error_code ec;
        const uint64_t offset = std::filesystem::exists(path) ? std::filesystem::file_size(path, ec) : 0;
        std::ofstream(path, std::ios::binary | std::ios::app).write(bytes.data(), std::streamsize(bytes.size()));
        m_at[name] = {offset, bytes.size()};
        m_file.SetRecordStore(folder.File16("store"));  // sizes the file afresh
    }
    ferrox::store::STLocation At(const std::string& name) {
        // A value never put is located past the file's end, as in a file cut short.
        const auto it = m_at.find(name);
        return it != m_at.end() ? it->second : ferrox::store::STLocation{uint64_t{1} << 40, 4};
    }
    Bytes Payload(const std::string& name) {
        Bytes payload(ferrox::store::kLocationSize);
        ferrox::store::EncodeLocation(At(name), payload.data());
        return payload;
    }
    std::u16string Preview(uint8_t type, const Bytes& p) {
        return CDataConversion::ConvertForPreview(p.data(), type, static_cast<uint16_t>(p.size()), 0, &m_file);
    }
    std::u16string Export(uint8_t type, const Bytes& p) {
        return CSqlScriptManager::ConvertValue(p.data(), type, static_cast<uint16_t>(p.size()), 0, &m_file);
    }
    bool Stream(const std::string& name, CDataConversion::ELongValueKind kind,
                const std::function<void(std::u16string_view)>& sink, size_t chunk = 1 << 20) {
        return CDataConversion::StreamLongValue(m_file, At(name), kind, sink, chunk);
    }
    CTempFolder folder;
    CLongValueFile m_file;
    std::map<std::string, ferrox::store::STLocation> m_at;
};

TEST_F(LongValueConversion, CharacterAndBinaryLongValues) {
    Put("text", "caf\xE9 \x80");
    Put("ntext", Utf16Bytes(u"wide \u4E2D"));
    Put("bin", std::string("\x01\xAB", 2));
    Put("empty", "");
    for (uint8_t type : {35, 167}) {
        EXPECT_EQ(Preview(type, Payload("text")), u"caf\u00E9 \u20AC");
        EXPECT_EQ(Export(type, Payload("text")), u"caf\u00E9 \u20AC");
        EXPECT_EQ(Export(type, Payload("missing")), u"");
    }
    for (uint8_t type : {99, 231}) EXPECT_EQ(Export(type, Payload("ntext")), u"wide \u4E2D");
    // A long xml value is binary XML, decoded whole; UTF-16 text there is no xml value.
    const xmltest::Bytes xml = xmltest::Element(u"w", u"wide \u4E2D");
    Put("xml", std::string(xml.begin(), xml.end()));
    EXPECT_EQ(Preview(241, Payload("xml")), u"<w>wide \u4E2D</w>");
    EXPECT_EQ(Export(241, Payload("xml")), u"<w>wide \u4E2D</w>");
    EXPECT_EQ(Preview(241, Payload("ntext")), u"<Damaged xml>");
    EXPECT_EQ(Export(241, Payload("ntext")), u"");
    EXPECT_EQ(Export(241, Payload("missing")), u"");
    // Every binary value shows the same way, in the row or long: "0x" and its first bytes.
    EXPECT_EQ(Preview(165, Payload("bin")), u"0x01AB");
    EXPECT_EQ(Preview(34, Payload("bin")), u"0x01AB");
    EXPECT_EQ(Export(165, Payload("bin")), u"01AB");
    EXPECT_EQ(Export(34, Payload("bin")), u"01AB");
    EXPECT_EQ(Export(165, Payload("missing")), u"");
    EXPECT_EQ(Preview(165, Payload("missing")), u"<Unreadable>");
    const Bytes missing = Payload("missing");
    EXPECT_EQ(CDataConversion().ConvertVarBinary(missing.data(), uint16_t(missing.size()), &m_file, false), u"NULL");
    EXPECT_EQ(Export(167, Payload("empty")), u"");
}

TEST_F(LongValueConversion, PiecesJoinToTheWholeValueText) {
    std::string narrow;
    for (int i = 0; i < 5000; ++i) narrow += static_cast<char>(i % 2 ? 0x80 + i % 100 : 'a' + i % 26);
    std::u16string wide;
    for (int i = 0; i < 3000; ++i) wide += static_cast<char16_t>(0x4E00 + i);
    Put("narrow", narrow);
    Put("wide", Utf16Bytes(wide));
    Put("zero", std::string("abc\0def", 7));
    Put("after", "values that follow are never read into one before them");
    const struct {
        const char* file;
        CDataConversion::ELongValueKind kind;
    } cases[] = {{"narrow", CDataConversion::ELongValueKind::kAnsi},
                 {"wide", CDataConversion::ELongValueKind::kUtf16},
                 {"wide", CDataConversion::ELongValueKind::kHex},
                 {"zero", CDataConversion::ELongValueKind::kAnsi}};
    for (const auto& c : cases) {
        std::u16string whole, pieces;
        ASSERT_TRUE(Stream(c.file, c.kind, [&](std::u16string_view p) { whole += p; }));
        size_t count = 0;
        ASSERT_TRUE(Stream(c.file, c.kind, [&](std::u16string_view p) { pieces += p; ++count; }, 7));
        EXPECT_EQ(pieces, whole) << c.file;
        if (std::string(c.file) != "zero") {
            EXPECT_GT(count, 1u);
        }
    }
    std::u16string zero;
    Stream("zero", CDataConversion::ELongValueKind::kAnsi, [&](std::u16string_view p) { zero += p; }, 2);
    EXPECT_EQ(zero, u"abc");
    std::u16string hex;
    ASSERT_TRUE(Stream("wide", CDataConversion::ELongValueKind::kHex, [&](std::u16string_view p) { hex += p; }, 5));
    EXPECT_EQ(hex.size(), wide.size() * 4);
}

TEST_F(LongValueConversion, DoubleByteCharactersAreNotSplitBetweenPieces) {
    const std::string saved = ferrox::CAnsiCodePage::GetAnsiCodePage();
    ferrox::CAnsiCodePage::SetAnsiCodePage("CP932");
    EXPECT_EQ(ferrox::CAnsiCodePage::Widen(std::string_view("\x82\xA0", 2)), u"\u3042");
    std::string text;
    for (int i = 0; i < 200; ++i) text += i % 3 ? "\x82\xA0" : "\x82\x60";  // hiragana a, fullwidth A
    Put("before", "\x82");  // a lead byte just before the value is not part of it
    Put("sjis", text);
    for (size_t chunk : {3, 5, 64}) {
        std::u16string pieces;
        Stream("sjis", CDataConversion::ELongValueKind::kAnsi, [&](std::u16string_view p) { pieces += p; }, chunk);
        EXPECT_EQ(pieces, ferrox::CAnsiCodePage::Widen(text)) << chunk;
    }
    ferrox::CAnsiCodePage::SetAnsiCodePage(saved);
}

// Every storage type with every short length and arbitrary bytes: the conversions read only
// the bytes they are given (the sanitizer build checks it) and never fail.
TEST(ValueConversion, ArbitraryBytesOfEveryLengthAreReadWithinTheirBounds) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int type = 0; type < 256; ++type) {
        for (uint16_t n = 1; n <= 40; ++n) {
            std::vector<uint8_t> bytes(n);
            for (auto& b : bytes) b = static_cast<uint8_t>(next() >> 24);
            // Exactly n bytes on the heap, so a read past them is caught.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
            std::memcpy(exact.get(), bytes.data(), n);
            CDataConversion::ConvertForPreview(exact.get(), uint8_t(type), n, uint8_t(next() % 40), nullptr);
            CSqlScriptManager::ConvertValue(exact.get(), uint8_t(type), n, uint8_t(next() % 40), nullptr);
        }
    }
}
