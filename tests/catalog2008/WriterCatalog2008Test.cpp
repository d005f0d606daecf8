// Databases of 2008 and later made by the test writer come back as written: the 2008 date and
// time types and a CLR type beside a dropped column, compressed tables decoded and scripted
// with their compression, a table whose pages keep their headers from before an upgrade from
// 2000, and module texts; on the sysrscols rows of 2008 (with dbfragid), of 2016 to 2019
// (without) and of 2022 and 2025 (with ordlock), under the boot pages of 2008 to 2025.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestBytes.h"
#include "TestRecovery.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace testdb;
using namespace ferrox;

namespace {

using testbytes::Cat;
using testbytes::Le;

constexpr uint64_t kDay20170220 = 736379;  // days since 1 January of year 1
constexpr uint64_t kTicks = (13 * 3600 + 45 * 60 + 30) * 10000000ull + 1234567;  // 13:45:30.1234567

// The writer's database: every 2008 type, a dropped column between them, two compressed tables,
// a table with pages from before an upgrade, a view.
std::unique_ptr<CTestDatabase> Describe(uint16_t dbiVersion) {
    auto db = std::make_unique<CTestDatabase>(k2005);
    db->SetDbiVersion(dbiVersion);
    auto writer = std::make_unique<CCatalogWriter2008>();
    writer->Compressed("Archive", kPageCompressionLevel).Compressed("Ledger", kRowCompressionLevel);
    writer->PagesFrom2000("Old");
    db->SetCatalogWriter(std::move(writer));

    CTestTable& moments = db->AddTable("Moments");
    moments.Column("ID", kInt).Identity(1, 1).Column("D", kDate).Column("Gone", kInt).Dropped();
    moments.Column("T", kTime7).Column("DT", kDateTime2_7).Column("DTO", kDateTimeOffset7).NotNull();
    moments.Column("H", kHierarchyId).Column("Note", NVarChar(20)).Column("Flag", kBit);
    moments.Rows({
        {1, CTestValue::Raw(Le(kDay20170220, 3)), 99, CTestValue::Raw(Le(kTicks, 5)),
         CTestValue::Raw(Cat(Le(kTicks, 5), Le(kDay20170220, 3))),
         CTestValue::Raw(Cat(Cat(Le(kTicks, 5), Le(kDay20170220, 3)), Le(120, 2))), CTestValue::Raw({0x58, 0xC0}),
         "first", 1},
        {2, nullptr, 98, nullptr, nullptr, CTestValue::Raw(Cat(Cat(Le(0, 5), Le(1, 3)), Le(0, 2))), nullptr,
         nullptr, 0},
    });
    db->AddTable("Archive").Column("N", kInt).Column("S", VarChar(10)).Rows({{1, "a"}, {2, "b"}, {3, "c"}});
    db->AddTable("Ledger").Column("N", kInt).Rows({{7}});
    db->AddTable("Old").Column("N", kInt).Column("S", Char(300)).Generate(60, [](uint64_t i) {
        return CTestRow{static_cast<int>(i), "old"};
    });
    db->AddView("V_Moments", "create view V_Moments as select ID, D from Moments");
    return db;
}

class CWriterCatalog2008 : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        m_pDb = Describe(GetParam());
        m_pFile = std::make_unique<CWrittenFile>(*m_pDb);
        m_recovery = Recover2008(*m_pFile);
        ASSERT_TRUE(m_recovery.bParsed);
    }
    void TearDown() override { CInterface2K::SetFileVersion(false); }

    std::unique_ptr<CTestDatabase> m_pDb;
    std::unique_ptr<CWrittenFile> m_pFile;
    STRecovery m_recovery;
};

TEST_P(CWriterCatalog2008, ColumnsAndRowsComeBackAsWritten) {
    CSqlTable* moments = m_recovery.Table("Moments");
    ASSERT_NE(moments, nullptr);
    const struct {
        const char* name;
        uint8_t type;
        int16_t length;
        uint8_t scale;
    } columns[] = {{"ID", 56, 4, 0},  {"D", 40, 3, 0},   {"T", 41, 5, 7},        {"DT", 42, 8, 7},
                   {"DTO", 43, 10, 7}, {"H", 240, 892, 0}, {"Note", 231, 40, 0}, {"Flag", 104, 1, 0}};
    ASSERT_EQ(moments->m_pColumnList->GetItemCount(), static_cast<int>(std::size(columns)));  // "Gone" left out
    const CSqlColumn* c = moments->m_pColumnList->m_pHead;
    for (const auto& want : columns) {
        SCOPED_TRACE(want.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(Utf16ToUtf8(c->GetColName()), want.name);
        EXPECT_EQ(c->GetDataType(), want.type);
        EXPECT_EQ(c->GetLength(), want.length);
        EXPECT_EQ(c->GetScale(), want.scale);
        c = c->m_pNext;
    }
    EXPECT_FALSE(moments->IsCompressed());
    ASSERT_EQ(moments->GetRecords(), 2u);

    // The values byte for byte: the dropped column between D and T moved nothing.
    const CTestTable& written = *m_pDb->FindTable("Moments");
    CRecordStoreReader reader;
    ASSERT_TRUE(reader.Open(moments->m_strRecordStorePath));
    std::vector<STStoreEntry> row;
    ASSERT_TRUE(reader.ReadRow(std::size(columns), row));
    EXPECT_EQ(row[1].payload, Le(kDay20170220, 3));
    EXPECT_EQ(row[2].payload, Le(kTicks, 5));
    EXPECT_EQ(row[4].payload, Cat(Cat(Le(kTicks, 5), Le(kDay20170220, 3)), Le(120, 2)));
    EXPECT_EQ(row[5].payload, (Bytes{0x58, 0xC0}));
    EXPECT_EQ(row[6].payload, (Bytes{'f', 0, 'i', 0, 'r', 0, 's', 0, 't', 0}));
    const uint8_t flagBit = written.GetColumns().back().nBitPos;
    EXPECT_EQ((row[7].payload.at(0) >> flagBit) & 1, 1);
    ASSERT_TRUE(reader.ReadRow(std::size(columns), row));
    EXPECT_TRUE(row[1].IsNull());
    EXPECT_TRUE(row[2].IsNull());
    EXPECT_TRUE(row[5].IsNull());
    EXPECT_EQ((row[7].payload.at(0) >> flagBit) & 1, 0);
}

TEST_P(CWriterCatalog2008, CompressedTablesComeBack) {
    const struct {
        const char* name;
        CSqlTable::ECompression compression;
        uint64_t catalogRows;
    } cases[] = {{"Archive", CSqlTable::kPageCompression, 3}, {"Ledger", CSqlTable::kRowCompression, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSqlTable* table = m_recovery.Table(c.name);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetCompression(), c.compression);
        EXPECT_EQ(table->GetCatalogRecords(), c.catalogRows);
        EXPECT_EQ(table->GetRecords(), c.catalogRows);
    }
}

TEST_P(CWriterCatalog2008, PagesFromBeforeAnUpgradeAreTheTables) {
    CSqlTable* old = m_recovery.Table("Old");
    ASSERT_NE(old, nullptr);
    // Its pages name the object (index id 0), not the allocation unit the catalog gives.
    const CTestTable& written = *m_pDb->FindTable("Old");
    ASSERT_EQ(written.GetDataUnit().nPageObjectId, written.GetId());
    EXPECT_NE(old->GetAllocUnitId(), 0u);
    EXPECT_EQ(old->GetRecords(), 60u);
}

TEST_P(CWriterCatalog2008, ExportWritesTheNewTypesAsIsoTextAndTheCompression) {
    CTempFolder folder;
    g_bSavingStopped = false;
    std::u16string output;
    std::string error;
    ASSERT_TRUE(ExportRecovery(m_recovery.container.get(), folder.Path16(), &output, &error)) << error;
    const std::string out = Utf16ToUtf8(output) + "/";
    const std::u16string data = ReadUtf16File(out + "Moments.bcp");
    EXPECT_EQ(data,
              u"1\t2017-02-20\t13:45:30.1234567\t2017-02-20 13:45:30.1234567\t2017-02-20 15:45:30.1234567 +02:00\t"
              u"58C0\tfirst\t1\r\n"
              u"2\t\t\t\t0001-01-02 00:00:00.0000000 +00:00\t\t\t0\r\n");
    const std::u16string schema = ReadUtf16File(out + "Schema.sql");
    for (const char16_t* part : {u"[D] [date] NULL", u"[T] [time](7) NULL", u"[DT] [datetime2](7) NULL",
                                 u"[DTO] [datetimeoffset](7) NOT NULL", u"[H] [varbinary](892) NULL",
                                 u"[S] [varchar](10) NULL  ) WITH (DATA_COMPRESSION = PAGE)\r\nGO",
                                 u"[N] [int] NULL  ) WITH (DATA_COMPRESSION = ROW)\r\nGO"})
        EXPECT_NE(schema.find(part), std::u16string::npos) << Utf16ToUtf8(part);
    EXPECT_EQ(ReadUtf16File(out + "Archive.bcp"), u"1\ta\r\n2\tb\r\n3\tc\r\n");
    EXPECT_EQ(ReadUtf16File(out + "Ledger.bcp"), u"7\r\n");
}

TEST_P(CWriterCatalog2008, ModuleTextsComeBack) {
    auto* view = dynamic_cast<CSqlObjectProps*>(m_recovery.container->m_pObjectList->SearchNode(u"V_Moments"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetValue(), u"create view V_Moments as select ID, D from Moments");
}

// 655: sysrscols rows with dbfragid; 852 to 904: rows ending at bitpos; 957 and 998: rows with
// ordlock after bitpos, four bytes longer. 869, 904, 957 and 998 are the 2017, 2019, 2022 and
// 2025 boot pages.
INSTANTIATE_TEST_SUITE_P(Versions, CWriterCatalog2008, ::testing::Values(655, 852, 869, 904, 957, 998),
                         [](const auto& info) { return "dbi" + std::to_string(info.param); });

}  // namespace
