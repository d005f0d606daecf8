// Row- and page-compressed tables made by the writer come back value for value: each holds the
// rows of an uncompressed twin in the same file, and the twin's data file, CSV file and SQLite
// table (read by the decoder of plain records, which the real files vouch for) are what the
// compressed tables give, byte for byte. Every storage type, NULLs and zero-length values, more
// than 30 and more than 127 columns, long values in the row, row-overflow, (max) and LOB values,
// full pages with a CI (anchor and dictionary, anchor only, dictionary only) and last pages
// without one, anchors that cover part of a value, forwarded and ghost records; on the 2008,
// 2012 and 2016 layouts of the catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "TestCatalog2008.h"
#include "TestCompressed.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TwinOutputs.h"
#include "XmlValues.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"
#include "records/CompressedFormat.h"

using namespace testdb;
using testbytes::Le;

namespace {

constexpr uint64_t kRows = 420;

std::string Padded(uint64_t i, size_t width) {
    std::string s = std::to_string(i);
    return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

void AddTypedColumns(CTestTable& t) {
    t.Column("I", kInt).Column("B", kBigInt).Column("S", kSmallInt).Column("T", kTinyInt).Column("F", kBit);
    t.Column("F2", kBit).Column("M", kMoney).Column("SM", kSmallMoney).Column("D", Decimal(12, 3));
    t.Column("N", Numeric(5, 0)).Column("Big", Decimal(38, 10)).Column("Fl", kFloat).Column("R", kReal);
    t.Column("DT", kDateTime).Column("SDT", kSmallDateTime).Column("G", kUniqueIdentifier).Column("C", Char(6));
    t.Column("NC", NChar(4)).Column("Bi", Binary(3)).Column("VB", VarBinary(10)).Column("Ts", kTimestamp);
    t.Column("VC", VarChar(200)).Column("St", VarChar(20)).Column("NV", NVarChar(200)).Column("Da", kDate);
    t.Column("Ti", kTime7).Column("D2", kDateTime2_7).Column("DTO", kDateTimeOffset7).Column("H", kHierarchyId);
    t.Column("X", kXml).Column("Var", kSqlVariant).Column("Txt", kText).Column("NTx", kNText).Column("Img", kImage);
    t.Column("VMax", VarChar(-1)).Column("NMax", NVarChar(-1)).Column("Over", VarChar(8000));
}

// Row i of the typed tables: values that vary, repeat and share prefixes from row to row,
// NULL and zero-length ones among them.
CTestRow TypedRow(uint64_t i) {
    const auto k = static_cast<int64_t>(i);
    auto nullEvery = [i](uint64_t n, CTestValue v) { return i % n == n - 1 ? CTestValue() : std::move(v); };
    const char* dates[] = {"1999-12-31 23:59:59.997", "1900-01-01 00:00:00.000", "1753-01-01 00:00:00.000",
                           "2012-01-29 23:57:42.997", "1900-01-02 18:22:11.123"};
    const char* small[] = {"2001-02-03 04:05:00", "1900-01-01 00:00:00", "2079-06-06 23:59:00", "1990-05-17 00:00:00"};
    const char* guids[] = {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "00000000-0000-0000-0000-000000000000"};
    const char* chars[] = {"ab", "", "abcdef", " x"};
    const char* status[] = {"open", "closed", "pending review", "open"};
    const std::string wide[] = {"\xd0\x97\xd0\xb0\xd0\xba\xd0\xb0\xd0\xb7 " + std::to_string(i),
                                "\xe3\x81\xa7\xe3\x81\x82\xe3\x82\x8c" + std::to_string(i % 10), "plain ascii",
                                ""};
    const Bytes bins[] = {{1, 2, 3}, {0, 0, 0}, {1, 0, 0}};
    const double floats[] = {0.0, 1.5, -2.25e10, 0.1};
    const double reals[] = {2.5, 0.0, -1.0};
    const uint64_t day = 730000 + i * 3;
    const uint64_t ticks = (i * 7919) % 864000000000ull;
    CTestValue vc = i % 7 == 3 ? CTestValue(Letters(150, char('a' + i % 5)))
                               : i % 11 == 5 ? CTestValue("") : CTestValue("customer-" + Padded(i, 6));
    CTestValue lob = i % 13 == 0 ? CTestValue(Letters(5000 + i)) : i % 5 == 1 ? CTestValue("") : CTestValue("short " + std::to_string(i));
    CTestValue vmax = i % 17 == 2 ? CTestValue(Letters(9000, 'v')).OffRow() : CTestValue("in row " + std::to_string(i));
    CTestValue nmax = i % 19 == 4 ? CTestValue(Letters(5000, 'N')).OffRow() : CTestValue("wide in row");
    CTestValue over = i % 23 == 6 ? CTestValue(Letters(7000, 'o')).OffRow() : CTestValue("over " + std::to_string(i));
    return {i % 50 == 0 ? CTestValue(0) : CTestValue(k * 37 - 5000),
            i % 3 == 0 ? CTestValue(-(1LL << 40) * k) : CTestValue(k),
            CTestValue(int((i * 13) % 65536) - 32768),
            CTestValue(int(i % 256)),
            CTestValue(int(i % 2)),
            nullEvery(3, CTestValue(1)),
            CTestValue(i % 4 == 0 ? "0" : (i % 2 ? "-" : "") + std::to_string(i * 1234567) + ".0" + std::to_string(i % 10) + "00"),
            nullEvery(5, CTestValue(i % 2 ? "-12.5000" : "214748.3647")),
            CTestValue(i % 6 == 0 ? "0" : i % 2 ? "123456789.125" : "-0.001"),
            CTestValue(i % 2 ? "-99999" : "0"),
            nullEvery(4, CTestValue((i % 2 ? "-" : "") + std::string("1234567890123456789012345678.01234") + std::to_string(i % 10))),
            CTestValue(floats[i % 4]),
            nullEvery(7, CTestValue(reals[i % 3])),
            CTestValue(dates[i % 5]),
            CTestValue(small[i % 4]),
            nullEvery(9, CTestValue(guids[i % 2])),
            CTestValue(chars[i % 4]),
            nullEvery(6, CTestValue(i % 2 ? "\xd0\x96" : "abcd")),
            CTestValue::Raw(bins[i % 3]),
            i % 8 == 0 ? CTestValue::Raw({}) : CTestValue::Raw(Pattern(i % 10, uint8_t(i))),
            CTestValue::Raw(Le(i + 1, 8)),
            nullEvery(10, vc),
            CTestValue(status[i % 4]),
            nullEvery(12, CTestValue(wide[i % 4])),
            nullEvery(8, CTestValue::Raw(Le(day, 3))),
            CTestValue::Raw(Le(ticks, 5)),
            CTestValue::Raw(testbytes::Cat(Le(ticks, 5), Le(day, 3))),
            CTestValue::Raw(testbytes::Cat(testbytes::Cat(Le(ticks, 5), Le(day, 3)), Le(i % 2 ? 120 : 0, 2))),
            i % 3 ? CTestValue::Raw({0x58, 0xC0}) : CTestValue(),
            i % 4 ? CTestValue::Raw(xmltest::Element(u"a", ferrox::Utf8ToUtf16(std::to_string(i)))) : CTestValue(),
            CTestValue::Raw({56, 1, uint8_t(i), 0, 0, 0}),
            nullEvery(9, lob),
            nullEvery(8, CTestValue(i % 2 ? "wide \xd0\x96" : "")),
            i % 6 ? CTestValue::Raw(Pattern(40 + i % 30, uint8_t(i))) : CTestValue(),
            nullEvery(11, vmax),
            nullEvery(13, nmax),
            nullEvery(7, over)};
}

// 140 columns: the column count takes two bytes and the clusters five.
void AddWideColumns(CTestTable& t) {
    for (int c = 0; c < 140; ++c) {
        const std::string name = "W" + std::to_string(c);
        switch (c % 4) {
        case 0: t.Column(name, kInt); break;
        case 1: t.Column(name, VarChar(12)); break;
        case 2: t.Column(name, kBit); break;
        default: t.Column(name, Char(5)); break;
        }
    }
}

CTestRow WideRow(uint64_t i) {
    CTestRow row;
    for (int c = 0; c < 140; ++c) {
        if ((i + uint64_t(c)) % 9 == 0) {
            row.push_back(CTestValue());
            continue;
        }
        switch (c % 4) {
        case 0: row.push_back(CTestValue(int(i) * c - 70)); break;
        case 1: row.push_back(CTestValue("v" + std::to_string(c) + "-" + std::to_string(i % 4))); break;
        case 2: row.push_back(CTestValue(int((i + uint64_t(c)) % 2))); break;
        default: row.push_back(CTestValue(c % 3 ? "x" : "")); break;
        }
    }
    return row;
}

const uint64_t kForwarded[] = {5000, 5001};

// The twin: the same rows, the forwarded ones last (where their records lie).
void AddPlainTwin(CTestDatabase& db, const std::string& name, void (*columns)(CTestTable&), CTestRow (*row)(uint64_t),
                  uint64_t rows) {
    CTestTable& t = db.AddTable(name);
    columns(t);
    t.Generate(rows + std::size(kForwarded), [row, rows](uint64_t i) { return row(i < rows ? i : kForwarded[i - rows]); });
    t.GhostRows({row(9000)});
}

void AddCompressed(CTestDatabase& db, const std::string& name, void (*columns)(CTestTable&), CTestRow (*row)(uint64_t),
                   uint64_t rows, uint8_t level, const STPageOptions& options = {}) {
    CTestTable& t = db.AddTable(name);
    columns(t);
    t.Compression(level).PageOptions(options);
    t.Generate(rows, row);
    t.ForwardedRows({row(kForwarded[0]), row(kForwarded[1])});
    t.GhostRows({row(9000), row(9001)});
}

std::unique_ptr<CTestDatabase> Describe(uint16_t dbiVersion) {
    auto db = std::make_unique<CTestDatabase>(k2005, u"packed");
    UseCatalog2008(*db, dbiVersion);
    AddPlainTwin(*db, "Typed", AddTypedColumns, TypedRow, kRows);
    AddCompressed(*db, "TypedRow", AddTypedColumns, TypedRow, kRows, kRowLevel);
    AddCompressed(*db, "TypedPage", AddTypedColumns, TypedRow, kRows, kPageLevel);
    AddCompressed(*db, "TypedAnchors", AddTypedColumns, TypedRow, kRows, kPageLevel, {true, false, 5});
    AddCompressed(*db, "TypedSymbols", AddTypedColumns, TypedRow, kRows, kPageLevel, {false, true, 5});
    AddPlainTwin(*db, "Wide", AddWideColumns, WideRow, 60);
    AddCompressed(*db, "WideRow", AddWideColumns, WideRow, 60, kRowLevel);
    AddCompressed(*db, "WidePage", AddWideColumns, WideRow, 60, kPageLevel, {true, true, 5});
    return db;
}

// What the CI records of a table's pages hold, counted over its data pages.
struct STPageCensus {
    int nWithAnchorAndDictionary = 0, nAnchorOnly = 0, nDictionaryOnly = 0, nWithoutCi = 0;
};

STPageCensus CountPages(CTestDatabase& db, const CTestTable& t) {
    STPageCensus census;
    for (uint32_t number : t.GetDataPages()) {
        const uint8_t* page = db.GetPage(number)->GetData();
        if ((page[ferrox::ci::kPageTypeFlags] & ferrox::ci::kPageHasCi) == 0) {
            ++census.nWithoutCi;
            continue;
        }
        const uint8_t header = page[ferrox::ci::kOffset];
        const bool anchor = header & ferrox::ci::kHasAnchor, dictionary = header & ferrox::ci::kHasDictionary;
        if (anchor && dictionary) ++census.nWithAnchorAndDictionary;
        else if (anchor) ++census.nAnchorOnly;
        else if (dictionary) ++census.nDictionaryOnly;
    }
    return census;
}

class CCompressedRoundTrip : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        m_pDb = Describe(GetParam());
        const std::string mdf = m_folder.File("packed.mdf");
        ASSERT_TRUE(m_pDb->Write(mdf));
        m_container->m_strFilePath = ferrox::Utf8ToUtf16(mdf);
        CInterface2K::SetFileVersion2008();
        ASSERT_TRUE(CInterface2K().ParseFile(m_container.get()));
    }
    void TearDown() override { CInterface2K::SetFileVersion(false); }

    CSqlTable* Table(const std::string& name) {
        return dynamic_cast<CSqlTable*>(m_container->m_pObjectList->SearchNode(ferrox::Utf8ToUtf16(name)));
    }

    CTempFolder m_folder;
    std::unique_ptr<CTestDatabase> m_pDb;
    std::unique_ptr<CSqlDataContainer> m_container = std::make_unique<CSqlDataContainer>();
};

const struct {
    const char* twin;
    const char* table;
    uint64_t rows;
} kTables[] = {{"Typed", "TypedRow", kRows + 2},     {"Typed", "TypedPage", kRows + 2},
               {"Typed", "TypedAnchors", kRows + 2}, {"Typed", "TypedSymbols", kRows + 2},
               {"Wide", "WideRow", 62},              {"Wide", "WidePage", 62}};

TEST_P(CCompressedRoundTrip, TheFixtureHoldsEveryKindOfPage) {
    const STPageCensus page = CountPages(*m_pDb, *m_pDb->FindTable("TypedPage"));
    const STPageCensus anchors = CountPages(*m_pDb, *m_pDb->FindTable("TypedAnchors"));
    const STPageCensus symbols = CountPages(*m_pDb, *m_pDb->FindTable("TypedSymbols"));
    EXPECT_GT(page.nWithAnchorAndDictionary, 0);
    EXPECT_GT(anchors.nAnchorOnly, 0);
    EXPECT_GT(symbols.nDictionaryOnly, 0);
    // A table's last page, seldom full, stays row-compressed.
    EXPECT_GT(page.nWithoutCi + anchors.nWithoutCi + symbols.nWithoutCi, 0);
    EXPECT_GT(CountPages(*m_pDb, *m_pDb->FindTable("WidePage")).nAnchorOnly, 0);
    const STPageCensus rows = CountPages(*m_pDb, *m_pDb->FindTable("TypedRow"));
    EXPECT_EQ(rows.nWithoutCi, int(m_pDb->FindTable("TypedRow")->GetDataPages().size()));
}

TEST_P(CCompressedRoundTrip, EveryRowComesBackAsItsTwinsDoes) {
    for (const auto& c : kTables) {
        SCOPED_TRACE(c.table);
        CSqlTable* table = Table(c.table);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetCompression(), std::string(c.table).ends_with("Row") ? CSqlTable::kRowCompression
                                                                                 : CSqlTable::kPageCompression);
        EXPECT_EQ(table->GetRecords(), c.rows);
        EXPECT_EQ(table->GetCatalogRecords(), c.rows);
        EXPECT_EQ(table->GetRecordsRejected(), 0u);
        EXPECT_EQ(table->GetUnreadableValues(), 0u);
    }
    const twintest::COutputs outputs(m_container.get(), m_folder);
    for (const auto& c : kTables) outputs.ExpectSame(c.twin, c.table, 1000);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CCompressedRoundTrip, ::testing::Values(655, 706, 852),
                         [](const auto& info) { return "dbi" + std::to_string(info.param); });

}  // namespace
