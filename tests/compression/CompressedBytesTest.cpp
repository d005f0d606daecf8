// The byte examples public documents give for compressed records, decoded from their bytes as
// they were published, so the writer and the decoder cannot agree on a wrong reading:
// - CD records of one column dumped from a server (OrcaMDF's tests
//   Engine/Records/CompressedRecordParserTests/IntegerCompressionTests.cs and
//   DateCompressionTests.cs), trailing page bytes included as published;
// - nvarchar values of a row-compressed table in SCSU (OrcaMDF's ScsuExpanderTests.cs);
// - the sparse vector of a row with two sparse int columns (OrcaMDF's SparseVectorParserTests.cs);
// - vardecimal numbers whose values OrcaMDF's VardecimalTests.cs read from a server, their bytes
//   worked out by hand from the rule (groups of three digits in 10 bits each).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "TestTypes.h"
#include "catalog/SqlTable.h"
#include "catalog/StorageTypes.h"
#include "records/CompressedRowReader.h"
#include "records/CompressedValue.h"
#include "records/PageDictionary.h"
#include "records/SparseVector.h"
#include "records/Vardecimal.h"
#include "platform/TextCodec.h"

using namespace ferrox;
using testbytes::Le;

namespace {

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

struct STColumnType {
    uint8_t nType;
    int16_t nLength;
    uint8_t nScale = 0;
};

// A table of the columns, in null-bit order 1, 2, ...
std::unique_ptr<CSqlTable> MakeTable(const std::vector<STColumnType>& types) {
    auto table = std::make_unique<CSqlTable>();
    table->SetObjType(u"U ");
    int16_t order = 1;
    for (const STColumnType& t : types) {
        auto* c = new CSqlColumn;
        c->SetColName(u"c" + Utf8ToUtf16(std::to_string(order)));
        c->SetColId(uint32_t(order));
        c->SetDataType(t.nType);
        c->SetLength(t.nLength);
        c->SetScale(t.nScale);
        c->SetColOrder(order++);
        AddTail(table->m_pColumnList, c);
    }
    return table;
}

// What the decoder handed on, one entry per column.
struct CCapture : ICdValueSink {
    struct STEntry {
        enum { kNull, kValue, kPointer, kOffRow, kUndecodable } eKind;
        std::vector<uint8_t> bytes;
    };
    std::vector<STEntry> entries;
    void Null() override { entries.push_back({STEntry::kNull, {}}); }
    void Value(const uint8_t* b, size_t n) override { entries.push_back({STEntry::kValue, {b, b + n}}); }
    void TextPointer(const uint8_t* p) override { entries.push_back({STEntry::kPointer, {p, p + 16}}); }
    void OffRow(const uint8_t* v, uint32_t n) override { entries.push_back({STEntry::kOffRow, {v, v + n}}); }
    void Undecodable() override { entries.push_back({STEntry::kUndecodable, {}}); }
};

CCapture DecodeOne(const STColumnType& type, const std::vector<uint8_t>& record) {
    const auto table = MakeTable({type});
    CCapture capture;
    CCompressedRowReader reader;
    EXPECT_EQ(reader.Decode(*table, record.data(), record.size(), nullptr, false, capture),
              CCompressedRowReader::EResult::kRow);
    return capture;
}

std::vector<uint8_t> Stored(const testdb::STTestType& type, const testdb::CTestValue& value) {
    return testdb::EncodeValue(type, value);
}

}  // namespace

TEST(CompressedBytes, IntegersOfAServersRecords) {
    const struct {
        uint8_t type;
        int16_t width;
        const char* bytes;
        int64_t value;
    } cases[] = {
        {xtype::kTinyInt, 1, "01011201 00000000 00", 1},      {xtype::kTinyInt, 1, "0101127f 00000000 00", 127},
        {xtype::kTinyInt, 1, "01011280 00000000 00", 128},    {xtype::kTinyInt, 1, "010112ff 00000000 00", 255},
        {xtype::kSmallInt, 2, "01011281 00000000 00", 1},     {xtype::kSmallInt, 2, "0101127f 00000000 00", -1},
        {xtype::kSmallInt, 2, "0101137f 7e000000 00", -130},  {xtype::kSmallInt, 2, "010112ff 00000000 00", 127},
        {xtype::kSmallInt, 2, "01011380 80000000 00", 128},   {xtype::kSmallInt, 2, "01011380 ff000000 00", 255},
        {xtype::kSmallInt, 2, "01011300 00000000 00", -32768},
        {xtype::kInt, 4, "010112ff 00000000 10", 127},        {xtype::kInt, 4, "01011380 80000000 10", 128},
        {xtype::kInt, 4, "010113ff ff000000 10", 32767},      {xtype::kInt, 4, "01011480 80000000 10", 32768},
        {xtype::kInt, 4, "010114ff ffff0000 10", 8388607},    {xtype::kInt, 4, "010115ff ffffff00 10", 2147483647},
        {xtype::kInt, 4, "01011200 00000000 10", -128},       {xtype::kInt, 4, "0101137f 7f000000 00", -129},
        {xtype::kInt, 4, "01011400 00000000 10", -8388608},   {xtype::kInt, 4, "0101157f 7fffff00 10", -8388609},
        {xtype::kInt, 4, "01011100 00000000 00", 0},
        {xtype::kBigInt, 8, "010119ff ffffffff ffffff", 9223372036854775807LL},
        {xtype::kBigInt, 8, "010118ff ffffffff ffff", 36028797018963967LL},
        {xtype::kBigInt, 8, "010117ff ffffffff ff", 140737488355327LL},
        {xtype::kBigInt, 8, "010116ff ffffffff 00", 549755813887LL},
        {xtype::kBigInt, 8, "010115ff ffffff00 00", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const CCapture got = DecodeOne({c.type, c.width}, Hex(c.bytes));
        ASSERT_EQ(got.entries.size(), 1u);
        ASSERT_EQ(got.entries[0].eKind, CCapture::STEntry::kValue);
        EXPECT_EQ(got.entries[0].bytes, Le(uint64_t(c.value), size_t(c.width)));
    }
    // NULL: descriptor 0, whatever follows.
    EXPECT_EQ(DecodeOne({xtype::kInt, 4}, Hex("01011084 00000000 a8")).entries[0].eKind, CCapture::STEntry::kNull);
    EXPECT_EQ(DecodeOne({xtype::kTinyInt, 1}, Hex("01011084 00000000 a8")).entries[0].eKind, CCapture::STEntry::kNull);
}

// datetime is compressed as the 64-bit integer of its stored halves (days high, ticks low).
TEST(CompressedBytes, DatetimesOfAServersRecords) {
    const struct {
        const char* bytes;
        const char* value;
    } cases[] = {
        {"01011880 9FE7018A E173", "2012-01-29 23:57:42.997"}, {"01011880 9FE7018A E0CE", "2012-01-29 23:57:42.447"},
        {"01011881 1D58018B 81FF", "2099-12-31 23:59:59.997"}, {"0101187F 2E460000 0000", "1753-01-01 00:00:00.000"},
        {"01011100 01010100 01", "1900-01-01 00:00:00.000"},   {"01011681 00000000 01", "1900-01-02 00:00:00.000"},
        {"01011681 012EB969 01", "1900-01-02 18:22:11.123"},   {"01011581 6F50F200 00", "1900-01-01 22:17:21.447"},
        {"0101177E 94012EB9 69", "1899-01-02 18:22:11.123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const CCapture got = DecodeOne({xtype::kDateTime, 8}, Hex(c.bytes));
        ASSERT_EQ(got.entries.at(0).eKind, CCapture::STEntry::kValue);
        EXPECT_EQ(got.entries[0].bytes, Stored(testdb::kDateTime, c.value));
    }
    EXPECT_EQ(DecodeOne({xtype::kDateTime, 8}, Hex("01011084 00000000 A8")).entries[0].eKind, CCapture::STEntry::kNull);
}

// Odd lengths are SCSU (an even form padded with 0x10, "change to window 0"); the windows
// are the standard's defaults (Cyrillic, Hiragana, full-width forms).
TEST(CompressedBytes, UnicodeOfAServersRecords) {
    const struct {
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {"61", u"a"},
        {"", u""},
        {"313233", u"123"},
        {"12E8E8E8 E8E8E8E8 E8E8E8", u"ѨѨѨѨѨѨѨѨѨѨ"},
        {"416E2065 78616D70 6C652073 656E7465 6E636520 776F756C 64207368 6F772077 68617420 74686973 20776F72 64206D65 616E73",
         u"An example sentence would show what this word means"},
        {"08DE15A7 82CC08DE A782CC", u"～であれ～であれ"},
        {"15A7A7A7 41414141 4141A7A7 41A758", u"でででAAAAAAででAでX"},
        {"20202020 20202020 20202020 20202020 20202020 10", std::u16string(20, u' ')},
        {"31323334 35363738 393010", u"1234567890"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        std::vector<uint8_t> utf16;
        ASSERT_TRUE(ExpandCdUnicode(bytes.data(), bytes.size(), utf16));
        EXPECT_EQ(Utf16FromBytes(utf16.data(), utf16.size()), c.text);
    }
    // An even length is the text as UTF-16LE, kept so when SCSU would not be shorter.
    const std::vector<uint8_t> raw = {0x16, 0x04, 0x61, 0x00};
    std::vector<uint8_t> utf16;
    ASSERT_TRUE(ExpandCdUnicode(raw.data(), raw.size(), utf16));
    EXPECT_EQ(utf16, raw);
    // A quote cut short (SQU without its two bytes) is damage, not text.
    const std::vector<uint8_t> broken = {0x61, 0x62, 0x63, 0x64, 0x0E};
    EXPECT_FALSE(ExpandCdUnicode(broken.data(), broken.size(), utf16));
}

TEST(CompressedBytes, VardecimalNumbers) {
    const struct {
        const char* bytes;
        uint8_t precision;
        uint8_t scale;
        const char* value;
    } cases[] = {
        // 12.3: exponent 1 (0xC1 = positive | 64 + 1), the group 123.
        {"C11EC0", 18, 4, "12.3000"},
        // -4892384.382090: exponent 6, groups 489 238 438 209.
        {"467A4EE6D8D1", 14, 6, "-4892384.382090"},
        // Exponent 18, groups 294 038 204 019 849 302 923 500.
        {"D2498263 3013D452 EE6DF4", 22, 3, "2940382040198493029.235"},
        // 2^42: exponent 12, groups 439 804 651 110 400.
        {"CC6DF24A 2C6E6400", 13, 0, "4398046511104"},
        {"BD1900", 5, 3, "0.001"},
        {"401900", 11, 3, "-1.000"},
        {"", 8, 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const testdb::STTestType type = testdb::Decimal(c.precision, c.scale);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        std::vector<uint8_t> out(size_t(type.nLength));
        ASSERT_TRUE(ExpandVardecimal(bytes.data(), bytes.size(), c.scale, uint32_t(type.nLength), out.data()));
        EXPECT_EQ(out, Stored(type, c.value));
    }
    // More decimals than the scale holds, and a group past 999, are damage.
    std::vector<uint8_t> out(9);
    const std::vector<uint8_t> tooFine = Hex("BD1900");  // 0.001
    EXPECT_FALSE(ExpandVardecimal(tooFine.data(), tooFine.size(), 2, 9, out.data()));
    const std::vector<uint8_t> badGroup = Hex("C1FFC0");
    EXPECT_FALSE(ExpandVardecimal(badGroup.data(), badGroup.size(), 4, 9, out.data()));
}

TEST(CompressedBytes, SparseVectorOfAServersRecord) {
    const std::vector<uint8_t> vector = {0x05, 0x00, 0x02, 0x00, 0x03, 0x00, 0x06, 0x00, 0x10, 0x00,
                                         0x14, 0x00, 0x03, 0x00, 0x00, 0x00, 0xd2, 0x04, 0x00, 0x00};
    CSparseVector sparse;
    ASSERT_TRUE(sparse.Parse(vector.data(), vector.size()));
    EXPECT_EQ(sparse.GetCount(), 2u);
    const uint8_t* value = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(sparse.Find(3, &value, &size));
    EXPECT_EQ(std::vector<uint8_t>(value, value + size), Le(3, 4));
    ASSERT_TRUE(sparse.Find(6, &value, &size));
    EXPECT_EQ(std::vector<uint8_t>(value, value + size), Le(1234, 4));
    EXPECT_FALSE(sparse.Find(4, &value, &size));
    // Offsets past the vector, or falling back, are damage.
    std::vector<uint8_t> broken = vector;
    broken[10] = 0x40;
    EXPECT_FALSE(sparse.Parse(broken.data(), broken.size()));
}
