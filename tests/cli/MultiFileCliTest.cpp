// `tarnwick recover DB.mdf [MORE.ndf ...]`: the secondary files named, and those the primary
// file lists beside it, are read; a missing one is named with the rows lost with it (exit 3); a
// file of another database is refused (exit 2) and never read.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"

using namespace testdb;

namespace {

namespace fs = std::filesystem;

constexpr int kOldRows = 300;

// A 2005 database of three files: a table on PRIMARY, one on filegroup Archive (file 3), one
// whose long values lie on filegroup Blobs (file 4).
std::unique_ptr<CTestDatabase> ThreeFiles(const std::u16string& name, uint16_t dbi = 611) {
    auto db = std::make_unique<CTestDatabase>(dbi == 539 ? k2000 : k2005, name);
    if (dbi >= 655) {
        db->SetDbiVersion(dbi);
        db->SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
    }
    db->AddFile("Archive", "shop_archive.ndf");
    db->AddFile("Blobs", "shop_blobs.ndf");
    db->AddTable("Current").Column("Id", kInt).Row({1}).Row({2});
    CTestTable& old = db->AddTable("OldOrders").OnFileGroup("Archive");
    old.Column("Id", kInt).Column("Note", VarChar(30));
    for (int i = 0; i < kOldRows; ++i) old.Row({i, "old order " + std::to_string(i)});
    CTestTable& docs = db->AddTable("Docs").TextOnFileGroup("Blobs");
    docs.Column("Id", kInt).Column("Body", kText).Row({1, std::string(9000, 'x')});
    return db;
}

struct STRun {
    int nCode = 0;
    testjson::CValue json;
    std::string strErr;
    std::string strOut;
};

STRun Recover(std::vector<std::string> args) {
    args.insert(args.begin(), "recover");
    args.push_back("--json");
    std::ostringstream out, err;
    STRun run;
    run.nCode = tarnwick::RunCli(args, out, err, {});
    run.json = testjson::CParser(out.str()).Parse();
    run.strErr = err.str();
    run.strOut = out.str();
    return run;
}

double RowsOf(const testjson::CValue& json, const std::string& table) {
    for (const auto& t : json["tables"].items)
        if (t["name"].strValue == table) return t["decoded_rows"].dValue;
    return -1;
}

class CMultiFileCli : public ::testing::Test {
protected:
    void SetUp() override {
        m_strMdf = m_folder.File("shop.mdf");
        ASSERT_TRUE(ThreeFiles(u"shop")->Write(m_strMdf));
    }
    clitest::CTempFolder m_folder;
    std::string m_strMdf;
};

TEST_F(CMultiFileCli, TheFilesBesideThePrimaryFileAreFoundAndRead) {
    const STRun run = Recover({m_strMdf});
    EXPECT_EQ(run.nCode, tarnwick::kExitDone) << run.strOut;
    EXPECT_EQ(run.json["source"]["kind"].strValue, "data files");
    const auto& files = run.json["source"]["files"].items;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1]["file_id"].dValue, 3);
    EXPECT_EQ(files[1]["path"].strValue, m_folder.File("shop_archive.ndf"));
    EXPECT_EQ(files[1]["listed_path"].strValue, "D:\\Data\\shop_archive.ndf");
    EXPECT_FALSE(files[2]["missing"].bValue);
    EXPECT_EQ(RowsOf(run.json, "OldOrders"), kOldRows);
    EXPECT_EQ(RowsOf(run.json, "Docs"), 1);
}

TEST_F(CMultiFileCli, SecondaryFilesNamedElsewhereAreRead) {
    const fs::path other = fs::path(m_folder.GetPath()) / "moved";
    fs::create_directory(other);
    fs::rename(m_folder.File("shop_archive.ndf"), other / "a.ndf");
    const STRun run = Recover({m_strMdf, (other / "a.ndf").string()});
    EXPECT_EQ(run.nCode, tarnwick::kExitDone) << run.strErr;
    EXPECT_EQ(run.json["source"]["files"].items[1]["path"].strValue, (other / "a.ndf").string());
    EXPECT_EQ(RowsOf(run.json, "OldOrders"), kOldRows);
}

// In every version: the file catalog of 2000 gives no filegroups, so the table is known to
// have lost its rows with the file by its IAM chain, which leads there.
TEST(MultiFileCli, AMissingFileIsNamedWithTheRowsLostWithIt) {
    for (uint16_t dbi : {539, 611, 655}) {
        SCOPED_TRACE(dbi);
        clitest::CTempFolder folder;
        const std::string mdf = folder.File("shop.mdf");
        ASSERT_TRUE(ThreeFiles(u"shop", dbi)->Write(mdf));
        fs::remove(folder.File("shop_archive.ndf"));
        const STRun run = Recover({mdf});
        EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete);
        const auto& archive = run.json["source"]["files"].items[1];
        EXPECT_TRUE(archive["missing"].bValue);
        EXPECT_TRUE(archive["path"].IsNull());
        EXPECT_NE(archive["problem"].strValue.find("looked for shop_archive.ndf"), std::string::npos);
        bool named = false;
        for (const auto& loss : run.json["losses"].items)
            named = named ||
                    (loss.strValue.find("file 3 (shop_Archive, D:\\Data\\shop_archive.ndf) is missing") == 0 &&
                     loss.strValue.find("lost with it: OldOrders " + std::to_string(kOldRows) + " rows") != std::string::npos);
        EXPECT_TRUE(named) << run.strOut;
        // What the other files hold still comes back.
        EXPECT_EQ(RowsOf(run.json, "Current"), 2);
        EXPECT_EQ(RowsOf(run.json, "Docs"), 1);
        EXPECT_EQ(RowsOf(run.json, "OldOrders"), 0);
    }
}

TEST_F(CMultiFileCli, AFileOfAnotherDatabaseIsRefused) {
    clitest::CTempFolder elsewhere;
    ASSERT_TRUE(ThreeFiles(u"other")->Write(elsewhere.File("other.mdf")));
    // Named on the command line: the run is refused before anything is read.
    const STRun named = Recover({m_strMdf, elsewhere.File("shop_archive.ndf")});
    EXPECT_EQ(named.nCode, tarnwick::kExitUsage);
    EXPECT_NE(named.strErr.find("belongs to another database"), std::string::npos) << named.strErr;
    // A primary file or the primary itself named as a secondary one is refused alike.
    EXPECT_EQ(Recover({m_strMdf, elsewhere.File("other.mdf")}).nCode, tarnwick::kExitUsage);
    // Found beside the primary file under the listed name: left out as missing, and said why.
    fs::copy_file(elsewhere.File("shop_archive.ndf"), m_folder.File("shop_archive.ndf"),
                  fs::copy_options::overwrite_existing);
    const STRun beside = Recover({m_strMdf});
    EXPECT_EQ(beside.nCode, tarnwick::kExitIncomplete);
    const auto& archive = beside.json["source"]["files"].items[1];
    EXPECT_TRUE(archive["missing"].bValue);
    EXPECT_NE(archive["problem"].strValue.find("belongs to another database"), std::string::npos);
    EXPECT_EQ(RowsOf(beside.json, "OldOrders"), 0);
}

}  // namespace
