// The outputs of deleted rows: the folder "Deleted rows" of the output folder, the NAME_deleted
// tables of the SQLite database and the CSV folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "CsvReader.h"
#include "SqliteReader.h"
#include "TestFiles.h"
#include "TestRecovery.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SqlScriptManager.h"
#include "export/SqliteOutput.h"

using namespace testdb;
using ferrox::Utf16ToUtf8;
using ferrox::Utf8ToUtf16;

namespace {

void Describe(CTestDatabase& db) {
    db.AddSchema(5, "Sales");
    CTestTable& orders = db.AddTable("Orders");
    orders.Schema(5);
    orders.Column("ID", kInt).Identity(1, 1).NotNull().Column("Who", VarChar(20)).NotNull();
    orders.PrimaryKey("PK_Orders", {"ID"});
    orders.Rows({{1, "ann"}, {2, "bob"}});
    orders.GhostRows({{3, "cy"}});
    orders.FreedSlotRows({{4, "di\tx"}});
    CTestTable& log = db.AddTable("Log");
    log.Column("N", kInt).Column("Text", VarChar(30));
    log.Rows({{1, "kept"}});
    log.FreedPageRows({{2, "gone"}, {3, "gone too"}});
    db.AddTable("Clean").Column("N", kInt).Rows({{1}});
}

class CDeletedRowsOutput : public ::testing::Test {
protected:
    void SetUp() override {
        m_pDb = std::make_unique<CTestDatabase>(k2005);
        Describe(*m_pDb);
        m_pFile = std::make_unique<CWrittenFile>(*m_pDb);
        CInterface2K::SetRecoverDeletedRows(true);
        m_recovery = Recover(*m_pFile, k2005);
        CInterface2K::SetRecoverDeletedRows(false);
        ASSERT_TRUE(m_recovery.bParsed);
    }
    void TearDown() override { CInterface2K::SetFileVersion(false); }
    CSqlDataContainer* Container() { return m_recovery.container.get(); }

    std::unique_ptr<CTestDatabase> m_pDb;
    std::unique_ptr<CWrittenFile> m_pFile;
    STRecovery m_recovery;
    CTempFolder m_folder;
};

std::string FreedPageOf(const CTestTable& t) { return "freed page 1:" + std::to_string(t.GetFreedPages().front()); }

TEST_F(CDeletedRowsOutput, TheFolderCreatesNullableTablesAndLoadsThemAndNothingElse) {
    std::u16string output;
    std::string error;
    ASSERT_TRUE(ExportRecovery(Container(), m_folder.Path16(), &output, &error)) << error;
    const std::string deleted = Utf16ToUtf8(output) + "/Deleted rows";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(deleted)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Log.bcp", "Report.txt", "Sales.Orders.bcp", "Schema.sql", "commit.bat",
                                               "commit.sh"}));

    const std::string schema = Utf16ToUtf8(ReadUtf16File(deleted + "/Schema.sql"));
    EXPECT_NE(schema.find("CREATE TABLE [Sales].[Orders_deleted]( [ID] [int] NULL ,\r\n [Who] [varchar](20) NULL ,\r\n "
                          "[recovered_from] [varchar](40) NULL  )"),
              std::string::npos)
        << schema;
    EXPECT_NE(schema.find("CREATE TABLE [dbo].[Log_deleted]"), std::string::npos);
    EXPECT_EQ(schema.find("Clean"), std::string::npos);
    for (const char* absent : {"IDENTITY", "NOT NULL", "PRIMARY KEY", "CONSTRAINT"}) EXPECT_EQ(schema.find(absent), std::string::npos) << absent;

    const std::string shell = ReadBytes(deleted + "/commit.sh");
    EXPECT_NE(shell.find("run_script 'Schema.sql'\nload 'Sales.Orders.bcp' '[Sales].[Orders_deleted]'"), std::string::npos)
        << shell;
    EXPECT_NE(shell.find("load 'Log.bcp' '[dbo].[Log_deleted]' '\\t' '\\r\\n'"), std::string::npos);
    const std::string batch = ReadBytes(deleted + "/commit.bat");
    for (const char* absent : {"Constraints.sql", "Indexes.sql", "Types.sql", "DefRule.sql", "FKeys.sql", "Objects.sql"}) {
        EXPECT_EQ(shell.find(absent), std::string::npos) << absent;
        EXPECT_EQ(batch.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(batch.find("-i Schema.sql"), std::string::npos);

    // The value with a tab takes other terminators, which commit.sh names.
    const std::u16string orders = ReadUtf16File(deleted + "/Sales.Orders.bcp");
    EXPECT_EQ(Utf16ToUtf8(orders), "3|cy|ghost record~\r\n4|di\tx|freed slot~\r\n");
    EXPECT_NE(shell.find("load 'Sales.Orders.bcp' '[Sales].[Orders_deleted]' '|' '~\\r\\n'"), std::string::npos);
    const CTestTable& log = *m_pDb->FindTable("Log");
    EXPECT_EQ(Utf16ToUtf8(ReadUtf16File(deleted + "/Log.bcp")),
              "2\tgone\t" + FreedPageOf(log) + "\r\n3\tgone too\t" + FreedPageOf(log) + "\r\n");

    const std::string report = ReadBytes(deleted + "/Report.txt");
    EXPECT_NE(report.find("[Sales].[Orders]: 2 deleted rows (1 ghost record, 1 freed slot, 0 from freed pages)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("[dbo].[Log]: 2 deleted rows (0 ghost records, 0 freed slots, 2 from freed pages)"),
              std::string::npos);
    // The main folder is the one a plain save writes.
    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(output) + "/Orders_deleted.bcp"));
    EXPECT_EQ(ReadUtf16File(Utf16ToUtf8(output) + "/Schema.sql").find(u"_deleted"), std::u16string::npos);
}

TEST_F(CDeletedRowsOutput, SqliteAndCsvHoldTheTablesOfDeletedRowsBesideTheOthers) {
    const std::string dbPath = m_folder.File("out.db");
    CSqliteOutput sqlite(Container());
    std::string error;
    ASSERT_TRUE(sqlite.Write(Utf8ToUtf16(dbPath), &error)) << error;
    sqlitetest::CDatabase db(dbPath);
    ASSERT_TRUE(db.IsOpen());
    const auto rows = db.Query("SELECT ID, Who, recovered_from FROM \"Sales.Orders_deleted\" ORDER BY ID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].nInteger, 3);
    EXPECT_EQ(rows[0][2].strBytes, "ghost record");
    EXPECT_EQ(rows[1][1].strBytes, "di\tx");
    EXPECT_EQ(rows[1][2].strBytes, "freed slot");
    EXPECT_EQ(db.Query("SELECT count(*) FROM \"Log_deleted\"")[0][0].nInteger, 2);
    EXPECT_EQ(db.Query("SELECT count(*) FROM \"Sales.Orders\"")[0][0].nInteger, 2);
    for (const auto& column : db.Columns("Sales.Orders_deleted")) EXPECT_FALSE(column.bNotNull) << column.strName;
    // The tables lent to the outputs are given back: the container lists what it listed.
    EXPECT_EQ(m_recovery.Table("Orders_deleted"), nullptr);

    CCsvOutput csv(Container());
    std::u16string folder;
    ASSERT_TRUE(csv.Write(m_folder.Path16(), &folder, &error)) << error;
    const csvtest::STCsvFile file = csvtest::Parse(ReadBytes(Utf16ToUtf8(folder) + "/Log_deleted.csv"));
    ASSERT_TRUE(file.strError.empty()) << file.strError;
    ASSERT_EQ(file.records.size(), 3u);
    EXPECT_EQ(file.records[0], (csvtest::Record{"N", "Text", "recovered_from"}));
    EXPECT_EQ(file.records[1], (csvtest::Record{"2", "gone", FreedPageOf(*m_pDb->FindTable("Log"))}));
    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(folder) + "/Clean_deleted.csv"));
}

TEST(DeletedRowsNotAsked, NoFolderOfDeletedRowsWithoutThem) {
    CTestDatabase db(k2005);
    Describe(db);
    CWrittenFile file(db);
    STRecovery r = Recover(file, k2005);
    CInterface2K::SetFileVersion(false);
    ASSERT_TRUE(r.bParsed);
    CTempFolder folder;
    std::u16string output;
    std::string error;
    ASSERT_TRUE(ExportRecovery(r.container.get(), folder.Path16(), &output, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(output) + "/Deleted rows"));
}

}  // namespace
