// A recovery of compressed tables through the command line: every kind comes back, is named in
// the summary by its storage and is no loss (the run is complete and exits 0, and so says
// "Recovery report.txt"); the scripts keep each table's and each index's compression.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestCatalog2008.h"
#include "TestCompressed.h"
#include "TestDatabase.h"
#include "platform/TextCodec.h"

using namespace testdb;

namespace {

std::u16string ReadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.size() < 2 ? std::u16string()
                            : ferrox::Utf16FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
}

TEST(CompressedRecover, CompressedTablesAreNoLossAndKeepTheirCompression) {
    clitest::CTempFolder folder;
    CTestDatabase db(k2005, u"packed");
    UseCatalog2008(db, 852);
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("ID", kInt).Column("Who", VarChar(30)).Column("Amount", Decimal(12, 2)).Compression(kPageLevel);
    orders.PrimaryKey("PK_Orders", {"ID"}).Index("IX_Who", {"Who"}).IndexCompression(kRowLevel);
    orders.Index("IX_Amount", {"Amount"});
    orders.Generate(900, [](uint64_t i) -> CTestRow {
        return {static_cast<int>(i), "customer " + std::to_string(i % 40), std::to_string(i) + ".25"};
    });
    db.AddTable("Lines").Column("N", kInt).Column("S", NVarChar(10)).Compression(kRowLevel).Rows({{1, "a"}, {2, ""}});
    db.AddTable("Prices").Column("P", Decimal(18, 4)).VarDecimal().Rows({{"1.5"}, {"0"}, {nullptr}});
    CTestTable& sparse = db.AddTable("Options");
    sparse.Column("ID", kInt).Column("Colour", VarChar(10)).Sparse().ColumnSet("Props");
    sparse.Rows({{1, "red"}, {2, nullptr}});
    const std::string mdf = folder.File("packed.mdf");
    ASSERT_TRUE(db.Write(mdf));
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);

    std::ostringstream json, err;
    const int code = tarnwick::RunCli({"recover", mdf, "--json", "--out", out}, json, err, {});
    EXPECT_EQ(code, 0) << json.str() << err.str();
    const testjson::CValue summary = testjson::CParser(json.str()).Parse();
    EXPECT_TRUE(summary["complete"].bValue);
    EXPECT_TRUE(summary["losses"].items.empty());
    const struct {
        const char* name;
        const char* compression;
        double rows;
    } tables[] = {{"Orders", "page", 900}, {"Lines", "row", 2}, {"Prices", "vardecimal", 3}, {"Options", "", 2}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        const testjson::CValue* found = nullptr;
        for (const auto& item : summary["tables"].items)
            if (item["name"].strValue == t.name) found = &item;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ((*found)["compression"].strValue, t.compression);
        EXPECT_EQ((*found)["decoded_rows"].dValue, t.rows);
        EXPECT_EQ((*found)["unreadable_values"].dValue, 0);
    }

    std::string folderName;
    for (const auto& e : std::filesystem::directory_iterator(out)) folderName = e.path().string();
    std::ifstream report(folderName + "/Recovery report.txt");
    const std::string reportText((std::istreambuf_iterator<char>(report)), {});
    EXPECT_NE(reportText.find("Complete: nothing was lost or guessed."), std::string::npos) << reportText;
    const std::u16string schema = ReadScript(folderName + "/Schema.sql");
    EXPECT_NE(schema.find(u"[Amount] [decimal](12, 2) NULL  ) WITH (DATA_COMPRESSION = PAGE)"), std::u16string::npos);
    EXPECT_NE(schema.find(u"[S] [nvarchar](10) NULL  ) WITH (DATA_COMPRESSION = ROW)"), std::u16string::npos);
    EXPECT_NE(schema.find(u"EXEC sp_tableoption N'[dbo].[Prices]', 'vardecimal storage format', 'on'"),
              std::u16string::npos);
    const std::u16string indexes = ReadScript(folderName + "/Indexes.sql");
    EXPECT_NE(indexes.find(u"PRIMARY KEY CLUSTERED \r\n( [ID] ASC ) \r\nWITH (DATA_COMPRESSION = PAGE)"),
              std::u16string::npos)
        << ferrox::Utf16ToUtf8(indexes);
    EXPECT_NE(indexes.find(u"INDEX [IX_Who]\r\nON [dbo].[Orders] \r\n( [Who] ASC ) \r\nWITH (DATA_COMPRESSION = ROW)"),
              std::u16string::npos);
    // An index of no compression of its own takes none: not the table's.
    const size_t amount = indexes.find(u"INDEX [IX_Amount]");
    ASSERT_NE(amount, std::u16string::npos);
    EXPECT_EQ(indexes.find(u"DATA_COMPRESSION", amount), std::u16string::npos);
}

}  // namespace

namespace {

// A compressed table whose column definitions are lost (syscolpars and sysrscols zeroed): its
// CD records tell no columns, so none of its rows is read as garbage, and the loss is named.
TEST(CompressedRecover, ACompressedTableWithoutColumnsIsNamedNotGuessed) {
    clitest::CTempFolder folder;
    CTestDatabase db(k2005, u"lost");
    UseCatalog2008(db, 852);
    CTestTable& ledger = db.AddTable("Ledger");
    ledger.Column("ID", kInt).Column("Code", Char(4)).Column("Note", VarChar(40)).Compression(kPageLevel);
    ledger.Generate(400, [](uint64_t i) -> CTestRow {
        return {static_cast<int>(i), "C" + std::to_string(i % 7), "note " + std::to_string(i)};
    });
    db.Build();
    for (uint32_t id : {kSysColParsId, kSysRsColsId})
        for (uint32_t p : db.GetSystemPages(id)) db.Damage().ZeroPage(p);
    const std::string mdf = folder.File("lost.mdf");
    ASSERT_TRUE(db.Write(mdf));
    std::ostringstream json, err;
    const int code = tarnwick::RunCli({"recover", mdf, "--json"}, json, err, {});
    EXPECT_EQ(code, tarnwick::kExitIncomplete);
    const testjson::CValue summary = testjson::CParser(json.str()).Parse();
    bool named = false;
    for (const auto& loss : summary["losses"].items)
        named |= loss.strValue.find("records are compressed (CD records)") != std::string::npos;
    EXPECT_TRUE(named) << json.str();
    int pageTables = 0;
    for (const auto& t : summary["tables"].items) {
        if (t["compression"].strValue != "page") continue;
        ++pageTables;
        EXPECT_EQ(t["decoded_rows"].dValue, 0) << "no row without columns";
        EXPECT_EQ(t["damage"]["rows_lost"].dValue, 400);
    }
    EXPECT_EQ(pageTables, 1);
}

}  // namespace
