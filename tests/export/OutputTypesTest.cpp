// Every storage type's stored bytes, as the SQLite database and the CSV files give them back:
// the declared SQLite type, the storage class and value read through sqlite3, and the CSV
// field read by a strict reader. One column per case, one row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CsvReader.h"
#include "HandCatalog.h"
#include "SqliteReader.h"
#include "TestFiles.h"
#include "XmlValues.h"
#include "conversion/StorageType.h"
#include "export/CsvOutput.h"
#include "export/SavingState.h"
#include "export/SqliteOutput.h"

namespace {

using namespace handcatalog;
using namespace tarnwick::xtype;
using sqlitetest::STCell;

Bytes Hex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Raw(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct STTypeCase {
    const char* name;
    uint8_t nType;
    uint8_t nScale;
    STEntry stored;
    const char* declared;
    STCell sqlite;
    csvtest::Field csv;
    uint8_t nBitPos = 0;
    int32_t nCollation = 0;
};

constexpr int32_t kCyrillic = 0xD015;  // Cyrillic_General_CI_AS: code page 1251

TEST(OutputTypes, EveryStorageTypeKeepsItsValueInSqliteAndCsv) {
    using sqlitetest::Blob;
    using sqlitetest::Integer;
    using sqlitetest::Real;
    using sqlitetest::Text;
    CTempFolder folder;
    CCatalog catalog(folder);
    const std::string longText(3 * 1024 * 1024 + 7, 'x');
    const std::u16string ntextFile = catalog.SideFile("ntext.side", Utf16Bytes(u"long \"quoted\", text\r\n😀"));
    const std::u16string imageFile = catalog.SideFile("image.side", std::string("\x00\x01\xFE\xFF", 4) + longText);
    const std::u16string emptyFile = catalog.SideFile("empty.side", "");
    const Bytes xml = xmltest::Element(u"a", u"x<y");
    const std::string imageBytes = std::string("\x00\x01\xFE\xFF", 4) + longText;
    std::string imageHex = "0001FEFF";
    for (size_t i = 0; i < longText.size(); ++i) imageHex += "78";

    const STTypeCase cases[] = {
        {"tinyint", kTinyInt, 0, Val({0xFF}), "INTEGER", Integer(255), "255"},
        {"smallint", kSmallInt, 0, Val({0xFE, 0xFF}), "INTEGER", Integer(-2), "-2"},
        {"int", kInt, 0, Int(2147483647), "INTEGER", Integer(2147483647), "2147483647"},
        {"bigint", kBigInt, 0, Val(Hex("0000000000000080")), "INTEGER", Integer(INT64_MIN), "-9223372036854775808"},
        // A bit column's byte holds the bits of several columns: only its own counts.
        {"bit set", kBit, 0, Val({0x08}), "INTEGER", Integer(1), "1", 3},
        {"bit clear", kBit, 0, Val({0xF7}), "INTEGER", Integer(0), "0", 3},
        {"float", kFloat, 0, Val(Hex("9a9999999999b93f")), "REAL", Real(0.1), "0.1"},
        // The single 0.1f is stored as the double of the text the CSV gives, not as 0.10000000149011612.
        {"real", kReal, 0, Val(Hex("cdcccc3d")), "REAL", Real(0.1), "0.1"},
        {"float NaN is damage", kFloat, 0, Val(Hex("000000000000f87f")), "REAL", sqlitetest::Null(), std::nullopt},
        {"money", kMoney, 4, Val(Hex("08e2010000000000")), "TEXT", Text("12.3400"), "12.3400"},
        {"smallmoney", kSmallMoney, 4, Val(Hex("efd8ffff")), "TEXT", Text("-1.0001"), "-1.0001"},
        {"decimal", kDecimal, 4, Val(Hex("0115cd5b0700000000")), "TEXT", Text("12345.6789"), "12345.6789"},
        {"numeric negative", kNumeric, 4, Val(Hex("000100000000000000")), "TEXT", Text("-0.0001"), "-0.0001"},
        {"datetime", kDateTime, 3, Val(Hex("f83ca500a7940000")), "TEXT", Text("2004-03-11 10:01:36.827"),
         "2004-03-11 10:01:36.827"},
        {"datetime 1753", kDateTime, 3, Val(Hex("00000000462effff")), "TEXT", Text("1753-01-01 00:00:00.000"),
         "1753-01-01 00:00:00.000"},
        {"smalldatetime", kSmallDateTime, 0, Val(Hex("9f05ffff")), "TEXT", Text("2079-06-06 23:59:00"),
         "2079-06-06 23:59:00"},
        {"date", kDate, 0, Val(Hex("dab937")), "TEXT", Text("9999-12-31"), "9999-12-31"},
        {"time", kTime, 7, Val(Hex("ffbf692ac9")), "TEXT", Text("23:59:59.9999999"), "23:59:59.9999999"},
        {"datetime2", kDateTime2, 3, Val(Hex("3312f30107490b")), "TEXT", Text("2025-12-07 09:05:07.123"),
         "2025-12-07 09:05:07.123"},
        {"datetimeoffset", kDateTimeOffset, 0, Val(Hex("784a0107490b3c00")), "TEXT",
         Text("2025-12-08 00:30:00 +01:00"), "2025-12-08 00:30:00 +01:00"},
        {"uniqueidentifier", kUniqueIdentifier, 0, Val(Hex("00112233445566778899aabbccddeeff")), "TEXT",
         Text("33221100-5544-7766-8899-AABBCCDDEEFF"), "33221100-5544-7766-8899-AABBCCDDEEFF"},
        {"char keeps blanks", kChar, 0, Str("ab\xE9  "), "TEXT", Text("ab\xC3\xA9  "), "ab\xC3\xA9  "},
        {"varchar 1251", kVarChar, 0, Str("\xC0\xE1"), "TEXT", Text("\xD0\x90\xD0\xB1"), "\xD0\x90\xD0\xB1", 0,
         kCyrillic},
        {"text", kText, 0, Str("a,b"), "TEXT", Text("a,b"), "a,b"},
        {"nchar", kNChar, 0, Val(xmltest::Utf16(u"n ")), "TEXT", Text("n "), "n "},
        {"nvarchar", kNVarChar, 0, Val(xmltest::Utf16(u"Z\u00fcrich\U0001F600")), "TEXT",
         Text("Z\xC3\xBCrich\xF0\x9F\x98\x80"), "Z\xC3\xBCrich\xF0\x9F\x98\x80"},
        {"ntext long value", kNText, 0, Side(ntextFile), "TEXT", Text("long \"quoted\", text\r\n\xF0\x9F\x98\x80"),
         "long \"quoted\", text\r\n\xF0\x9F\x98\x80"},
        {"xml", kXml, 0, Val(xml), "TEXT", Text("<a>x&lt;y</a>"), "<a>x&lt;y</a>"},
        {"xml damaged", kXml, 0, Val(xmltest::Utf16(u"<a/>")), "TEXT", sqlitetest::Null(), std::nullopt},
        {"binary", kBinary, 0, Val(Hex("deadbeef")), "BLOB", Blob(Raw(Hex("deadbeef"))), "DEADBEEF"},
        {"varbinary empty", kVarBinary, 0, Empty(), "BLOB", Blob(""), ""},
        {"image long value", kImage, 0, Side(imageFile), "BLOB", Blob(imageBytes), imageHex},
        {"image empty long value", kImage, 0, Side(emptyFile), "BLOB", Blob(""), ""},
        {"image long value lost", kImage, 0, Side(folder.File16("gone.side")), "BLOB", sqlitetest::Null(), std::nullopt},
        // Kept as stored, unlike the data file, which leaves them to the server.
        {"timestamp", kTimestamp, 0, Val(Hex("00000000000007d1")), "BLOB", Blob(Raw(Hex("00000000000007d1"))),
         "00000000000007D1"},
        {"clr type", kClrType, 0, Val(Hex("e6100000010c")), "BLOB", Blob(Raw(Hex("e6100000010c"))), "E6100000010C"},
        {"sql_variant int", kSqlVariant, 0, Val(Hex("38012a000000")), "TEXT", Text("42"), "42"},
        {"sql_variant datetime", kSqlVariant, 0, Val(Hex("3d01f83ca500a7940000")), "TEXT",
         Text("2004-03-11 10:01:36.827"), "2004-03-11 10:01:36.827"},
        {"int cut short is damage", kInt, 0, Val({1, 2, 3}), "INTEGER", sqlitetest::Null(), std::nullopt},
        {"int empty mark is NULL", kInt, 0, Empty(), "INTEGER", sqlitetest::Null(), std::nullopt},
        {"varchar empty", kVarChar, 0, Empty(), "TEXT", Text(""), ""},
        {"varchar NUL bytes", kVarChar, 0, Str(std::string("a\0\0b", 4)), "TEXT", Text(std::string("a\0\0b", 4)), std::string("a\0\0b", 4)},
        {"nvarchar NULL", kNVarChar, 0, Null(), "TEXT", sqlitetest::Null(), std::nullopt},
    };

    CSqlTable* table = catalog.Table(u"Types", 10);
    std::vector<STEntry> row;
    for (const STTypeCase& c : cases) {
        CSqlColumn* column = catalog.Column(table, ferrox::Utf8ToUtf16(c.name), c.nType, 8, false);
        column->SetScale(c.nScale);
        column->SetBitPos(c.nBitPos);
        if (c.nCollation) column->SetCollationId(c.nCollation);
        row.push_back(c.stored);
    }
    catalog.Rows(table, {row});
    g_bSavingStopped = false;

    const std::string db = folder.File("types.db");
    std::string error;
    ASSERT_TRUE(CSqliteOutput(catalog.Get()).Write(ferrox::Utf8ToUtf16(db), &error)) << error;
    EXPECT_EQ(table->GetUndecodedValues(), 1u) << "the damaged xml value is counted";
    std::u16string csvFolder;
    ASSERT_TRUE(CCsvOutput(catalog.Get()).Write(folder.Path16(), &csvFolder, &error)) << error;
    EXPECT_EQ(table->GetUndecodedValues(), 1u);

    const sqlitetest::CDatabase database(db);
    ASSERT_TRUE(database.IsOpen());
    const auto columns = database.Columns("Types");
    const auto rows = database.Query("SELECT * FROM \"Types\"");
    const csvtest::STCsvFile csv = csvtest::Parse(ReadBytes(ferrox::Utf16ToUtf8(csvFolder) + "/Types.csv"));
    ASSERT_EQ(csv.strError, "");
    ASSERT_EQ(columns.size(), std::size(cases));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(csv.records.size(), 2u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(columns[i].strName, cases[i].name);
        EXPECT_EQ(columns[i].strType, cases[i].declared);
        EXPECT_EQ(rows[0][i], cases[i].sqlite);
        EXPECT_EQ(csv.records[0][i], std::optional<std::string>(cases[i].name)) << "header";
        EXPECT_EQ(csv.records[1][i], cases[i].csv);
    }
}

}  // namespace
