// Databases of several files, as writer-made databases of every version lay them out: a table
// on a second filegroup, long values on a third file, a table partitioned over two files
// (2005 and later). Recovered from the primary file with its secondary files beside it, every
// row comes back; the scripts replay into a database with only PRIMARY.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "WriterRun.h"
#include "catalog/DatabaseFiles.h"
#include "pages/PfsMap.h"

using namespace testdb;
using namespace writerrun;

namespace {

constexpr int kOldRows = 400;  // past the first eight pages: the table takes extents of its own
constexpr int kDocRows = 6;
constexpr int kSalesFirstYear = 1990;
constexpr int kSalesYears = 30;

std::string Note(int i) { return "old order " + std::to_string(i); }
std::string Body(int i) { return std::string(size_t(9000 + 100 * i), char('a' + i)); }

// A table on PRIMARY, one on the file of filegroup Archive, one whose long values lie on the
// file of filegroup Blobs, and from 2005 on one partitioned over PRIMARY and Archive.
void DescribeFiles(CTestDatabase& db, bool partitions) {
    db.AddFile("Archive", "testdb_archive.ndf");
    db.AddFile("Blobs", "testdb_blobs.ndf");
    CTestTable& current = db.AddTable("Current");
    current.Column("Id", kInt).Column("Who", VarChar(20));
    current.Rows({{1, "ann"}, {2, "bob"}});
    CTestTable& old = db.AddTable("OldOrders").OnFileGroup("Archive");
    old.Column("Id", kInt).Column("Note", VarChar(30));
    for (int i = 0; i < kOldRows; ++i) old.Row({i, Note(i)});
    CTestTable& docs = db.AddTable("Docs").TextOnFileGroup("Blobs");
    docs.Column("Id", kInt).Column("Body", kText);
    for (int i = 0; i < kDocRows; ++i) docs.Row({i, Body(i)});
    if (!partitions) return;
    CTestTable& sales = db.AddTable("Sales").Partitioned("PF_Year", "PS_Year", "Year", {1999}, {"PRIMARY", "Archive"});
    sales.Column("Year", kInt).Column("Amount", kInt);
    for (int y = 0; y < kSalesYears; ++y) sales.Row({kSalesFirstYear + y, 100 + y});
}

class CMultiFile : public ::testing::TestWithParam<uint16_t> {
protected:
    bool Partitions() const { return GetParam() != kDbi2000; }
};

// Every row of every table came back, the partitions in partition order.
void ExpectEveryRow(CRun& run, bool partitions);

// The same from a tape backup and a compressed backup of the files: the backup lists them, and
// its pages are placed in each by their own file id.
TEST_P(CMultiFile, EveryRowComesBackFromThePrimaryAndItsSecondaryFiles) {
    for (EInput input : {EInput::kDataFiles, EInput::kTapeBackup, EInput::kCompressedBackup}) {
        SCOPED_TRACE(InputName(input));
        auto db = NewDatabase(GetParam());
        DescribeFiles(*db, Partitions());
        CRun run(*db, GetParam(), true, input);
        ExpectEveryRow(run, Partitions());
    }
}

// Through the command line: a backup of every file gives every row (exit 0); a set that lists
// a data file but holds none of its pages names that file's loss as a primary file without its
// secondary file does (exit 3).
TEST_P(CMultiFile, ABackupLackingAFileNamesWhatWasLostWithIt) {
    for (bool compressed : {false, true})
        for (bool lacking : {false, true}) {
            SCOPED_TRACE(std::string(compressed ? "compressed" : "tape") + (lacking ? ", lacking file 3" : ""));
            auto db = NewDatabase(GetParam());
            DescribeFiles(*db, Partitions());
            CTempFolder folder;
            testbackup::STSet set = testbackup::FullBackupOf(*db);
            set.files[1].bPagesLeftOut = lacking;
            const auto bak = testbackup::Write(folder.File("db.bak"), {set}, {.bCompressed = compressed});
            std::ostringstream out, err;
            const int code = tarnwick::RunCli({"recover", bak[0]}, out, err, {});
            const std::string text = out.str();
            EXPECT_EQ(code, lacking ? tarnwick::kExitIncomplete : tarnwick::kExitDone) << err.str() << text;
            const std::string old = "OldOrders (id " + std::to_string(db->FindTable("OldOrders")->GetId()) + "): " +
                                    std::to_string(kOldRows) + " rows in the catalog, ";
            EXPECT_NE(text.find(old + (lacking ? "0" : std::to_string(kOldRows)) + " decoded"), std::string::npos) << text;
            EXPECT_NE(text.find("Docs (id " + std::to_string(db->FindTable("Docs")->GetId()) + "): " +
                                std::to_string(kDocRows) + " rows in the catalog, " + std::to_string(kDocRows) + " decoded"),
                      std::string::npos);
            if (!lacking) continue;
            EXPECT_NE(text.find("file 3 (testdb_Archive, D:\\Data\\testdb_archive.ndf): missing: the backup holds no "
                                "page of it"),
                      std::string::npos);
            EXPECT_NE(text.find("file 3 (testdb_Archive, D:\\Data\\testdb_archive.ndf) is missing: the backup holds "
                                "no page of it; lost with it: OldOrders " + std::to_string(kOldRows) + " rows"),
                      std::string::npos);
        }
}

void ExpectEveryRow(CRun& run, bool partitions) {
    ASSERT_TRUE(run.IsParsed());
    ASSERT_TRUE(run.IsExported()) << run.GetError();

    // The secondary files were found beside the primary file by the names its catalog gives.
    const std::vector<ferrox::STSourceFile> files = run.Container().GetPageSource()->GetFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].nFileId, 3);
    EXPECT_FALSE(files[1].IsMissing()) << files[1].strProblem;
    EXPECT_EQ(ferrox::ListedFileName(files[1].strListedPath), u"testdb_archive.ndf");
    EXPECT_FALSE(files[2].IsMissing()) << files[2].strProblem;

    const bcptest::STDataFile old = run.DataFileOf(u"[dbo].[OldOrders]");
    ASSERT_EQ(old.rows.size(), size_t(kOldRows));
    for (int i = 0; i < kOldRows; ++i) EXPECT_EQ(RowText(old.rows[i]), (std::vector<std::string>{std::to_string(i), Note(i)}));
    const bcptest::STDataFile docs = run.DataFileOf(u"[dbo].[Docs]");
    ASSERT_EQ(docs.rows.size(), size_t(kDocRows));
    for (int i = 0; i < kDocRows; ++i) EXPECT_EQ(RowText(docs.rows[i])[1], Body(i));
    EXPECT_EQ(run.DataFileOf(u"[dbo].[Current]").rows.size(), 2u);
    if (!partitions) return;
    // The partitions come back as one table, in partition order: the years up to 1999 first.
    const bcptest::STDataFile sales = run.DataFileOf(u"[dbo].[Sales]");
    ASSERT_EQ(sales.rows.size(), size_t(kSalesYears));
    for (int y = 0; y < kSalesYears; ++y)
        EXPECT_EQ(RowText(sales.rows[y]), (std::vector<std::string>{std::to_string(kSalesFirstYear + y),
                                                                     std::to_string(100 + y)}));
}

// Each file as a server lays it out: its own header page (the database's binding id, its id and
// filegroup), its own allocation maps, and the IAM pages of what it holds.
TEST_P(CMultiFile, EachFileHasItsHeaderAndAllocationMaps) {
    auto db = NewDatabase(GetParam());
    DescribeFiles(*db, Partitions());
    CTempFolder folder;
    ASSERT_TRUE(db->Write(folder.File("testdb.mdf")));
    auto source = std::make_shared<ferrox::CDataFileSource>();
    ASSERT_TRUE(source->AddFile(1, folder.File16("testdb.mdf")));
    ASSERT_TRUE(source->AddFile(3, folder.File16("testdb_archive.ndf")));
    const ferrox::CPageReader reader(source);
    const ferrox::STFileHeader primary = ferrox::ReadFileHeader(reader, 1);
    const ferrox::STFileHeader archive = ferrox::ReadFileHeader(reader, 3);
    ASSERT_TRUE(archive.bReadable) << archive.strProblem;
    EXPECT_EQ(archive.bindingId, primary.bindingId);
    EXPECT_EQ(archive.nFileId, 3);
    EXPECT_EQ(archive.nFileGroupId, 2);
    EXPECT_EQ(archive.nPages, reader.GetPageCount(3));
    for (const auto& [page, word] : {std::pair<uint32_t, uint16_t>{1, ferrox::page::kPfsPage}, {2, ferrox::page::kGamPage},
                                    {3, ferrox::page::kSgamPage}})
        EXPECT_EQ(reader.ReadHeaderWord({3, page}), word) << page;
    // The archived table's pages and its IAM page lie in file 3, which its PFS page marks in use.
    const CTestTable& old = *db->FindTable("OldOrders");
    ferrox::CPfsMap pfs(reader);
    for (uint32_t p : old.GetDataPages()) EXPECT_TRUE(pfs.IsKnownAllocated({3, p})) << p;
    EXPECT_EQ(reader.ReadHeaderWord({3, old.GetFirstIAMPage()}), ferrox::page::kIamPage);
    EXPECT_EQ(reader.ReadU16({3, old.GetFirstIAMPage()}, ferrox::page::kThisFile), 3);
}

// A replay into a database with only PRIMARY: every table is made there, and a comment says
// where it lived.
TEST_P(CMultiFile, ScriptsMakeEveryTableOnPrimaryAndSayWhereItLived) {
    auto db = NewDatabase(GetParam());
    DescribeFiles(*db, Partitions());
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();
    const std::string schema = run.Script("Schema.sql");
    EXPECT_NE(schema.find("-- [dbo].[OldOrders] was on filegroup [Archive]; it is made here ON [PRIMARY].\r\n"
                          "CREATE TABLE [dbo].[OldOrders]("),
              std::string::npos)
        << schema;
    EXPECT_NE(schema.find("[Note] [varchar](30) NULL  ) ON [PRIMARY]\r\nGO"), std::string::npos) << schema;
    EXPECT_NE(schema.find("-- [dbo].[Docs] kept its long values (text, ntext, image, (max) types) on filegroup "
                          "[Blobs] (TEXTIMAGE_ON); here they go with its rows.\r\n"),
              std::string::npos);
    // A table of PRIMARY alone is made as it always was.
    const size_t current = schema.find("CREATE TABLE [dbo].[Current]");
    ASSERT_NE(current, std::string::npos);
    EXPECT_EQ(schema.substr(current, schema.find("GO", current) - current).find("ON [PRIMARY]"), std::string::npos);
    if (!Partitions()) return;
    EXPECT_NE(schema.find("-- [dbo].[Sales] was partitioned by partition scheme [PS_Year] on partition function "
                          "[PF_Year] (2 partitions); it is made here as one table ON [PRIMARY].\r\n"),
              std::string::npos)
        << schema;
}

// A name the catalog gives stays inside its comment, whatever it holds.
TEST_P(CMultiFile, AFilegroupNameCannotEndItsComment) {
    auto db = NewDatabase(GetParam());
    const std::string group = "Cold\r\nDROP TABLE [dbo].[Current]\r\nGO\r\n--";
    db->AddFile(group, "cold.ndf");
    db->AddTable("Current").Column("Id", kInt).Row({1});
    db->AddTable("Archived").OnFileGroup(group).Column("Id", kInt).Row({2});
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();
    const std::string schema = run.Script("Schema.sql");
    EXPECT_EQ(schema.find("\nDROP TABLE"), std::string::npos) << schema;
    EXPECT_NE(schema.find("was on filegroup [Cold__DROP TABLE [dbo]].[Current]]__GO__--]"), std::string::npos) << schema;
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CMultiFile, ::testing::Values(kDbi2000, kDbi2005, kDbi2008, kDbi2019), VersionName);

}  // namespace
