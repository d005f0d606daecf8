// The command line on backups: their sets listed, and the refusals that exit 2 before a
// recovery starts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestBackup.h"
#include "TestDatabase.h"

using namespace testdb;

namespace {

std::vector<uint8_t> SmallDatabase(const clitest::CTempFolder& temp) {
    CTestDatabase db(k2000);
    db.AddTable("Orders").Column("ID", kInt).Row({1}).Row({2});
    EXPECT_TRUE(db.Write(temp.File("db.mdf")));
    return testbackup::ReadFileBytes(temp.File("db.mdf"));
}

TEST(BackupCli, SetsAreListedAsTextAndJson) {
    clitest::CTempFolder temp;
    testbackup::STSet full;
    full.files = {{1, SmallDatabase(temp)}};
    testbackup::STSet log = full;
    log.kind = testbackup::kLog;
    log.nMinute = 60;
    const auto files = testbackup::Write(temp.File("x.bak"), {full, log}, {.bCompressed = true});
    const auto text = clitest::Run({"backup-sets", files[0]});
    EXPECT_EQ(text.nCode, 0) << text.strErr;
    EXPECT_NE(text.strOut.find("Backup sets: 2 (compressed)"), std::string::npos) << text.strOut;
    EXPECT_NE(text.strOut.find("1: full backup of testdb on WRITER\\SQL, 2024-01-01 10:00:00"), std::string::npos);
    EXPECT_NE(text.strOut.find("2: log backup"), std::string::npos);
    EXPECT_NE(text.strOut.find("database file 1 (data): testdb = D:\\Data\\testdb.mdf"), std::string::npos);
    const auto json = clitest::Run({"pages", files[0], "--json"});
    EXPECT_EQ(json.nCode, 0);
    EXPECT_NE(json.strOut.find("\"default_set\":1"), std::string::npos) << json.strOut;
    EXPECT_NE(json.strOut.find("\"kind\":\"log\""), std::string::npos);
}

TEST(BackupCli, RefusalsExitTwoWithTheReason) {
    clitest::CTempFolder temp;
    testbackup::STSet full;
    full.files = {{1, SmallDatabase(temp)}};
    testbackup::STSet log = full;
    log.kind = testbackup::kLog;
    testbackup::STSet encrypted = full;
    encrypted.bEncryptedStream = true;
    const auto logOnly = testbackup::Write(temp.File("log.bak"), {log});
    const auto sets = testbackup::Write(temp.File("sets.bak"), {full, log});
    const auto enc = testbackup::Write(temp.File("enc.bak"), {encrypted});
    struct STCase {
        std::vector<std::string> args;
        const char* szReason;
    };
    const STCase cases[] = {
        {{"recover", logOnly[0]}, "only log backups"},
        {{"recover", sets[0], "--backup-set", "2"}, "is a log backup"},
        {{"recover", sets[0], "--backup-set", "9"}, "set 9 does not exist"},
        {{"recover", enc[0]}, "the backup is encrypted"},
        {{"recover", temp.File("db.mdf"), "--backup-set", "1"}, "is not a backup"},
        {{"recover", temp.File("db.mdf"), temp.File("db.mdf")}, "is a primary data file (file id 1), not a secondary file"},
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const auto run = clitest::Run(c.args);
        EXPECT_EQ(run.nCode, 2);
        EXPECT_NE(run.strErr.find(c.szReason), std::string::npos) << run.strErr;
    }
}

}  // namespace

namespace {

// The real backups through the command line: those with an expectation recover without a loss,
// the one that lacks its first extent names it and exits 3.
TEST(BackupCli, RealBackupsRecoverAndNameWhatTheyLack) {
    const std::string dir = std::string(TARNWICK_REALDATA_DIR) + "/../realbak/";
    const std::string huy = dir + "957__HuyCoder25092003__QuanLyMyPham__Database.bak";
    if (!std::ifstream(huy)) GTEST_SKIP() << "no real backups in " << dir;
    // TSQLV4 holds a temporal table, whose system-time period the scripts do not make again: that
    // is its one loss line.
    struct STExpected {
        const char* szName;
        int nCode;
        const char* szOnlyLoss;
    };
    const STExpected expected[] = {
        {"655__mikhailtarrasov__SalesReport__Northwind.bak", 0, nullptr},
        {"852__JoeyCheung__Databases__TSQLV4.bak", 3, "its system-time period is not made again"},
        {"957__Tungdever__QuanLyBanHang__QLBH.bak", 0, nullptr},
    };
    for (const STExpected& e : expected) {
        const auto run = clitest::Run({"recover", dir + e.szName, "--json"});
        EXPECT_EQ(run.nCode, e.nCode) << e.szName << run.strErr;
        EXPECT_NE(run.strOut.find("\"source\":{\"kind\":\"backup\""), std::string::npos) << e.szName;
        if (e.szOnlyLoss) EXPECT_NE(run.strOut.find(e.szOnlyLoss), std::string::npos) << e.szName;
    }
    const auto run = clitest::Run({"recover", huy});
    EXPECT_EQ(run.nCode, 3);
    EXPECT_NE(run.strOut.find("the backup lacks the first extent (file header, PFS, GAM and SGAM pages) 1:0-1:7"),
              std::string::npos) << run.strOut;
}

// Besides the first extent (and with it the only PFS page) the backup lacks extents its IAM
// pages map, among them the pages of most user tables, their rows in the catalog of columns
// and in sysallocunits. What it holds comes back: the catalog's pages from the IAM pages where
// a chain's head names a page the backup lacks, the products' 37 rows under their table's name
// (the only unclaimed unit holding as many rows as the table counts), the 3 product types'
// rows in a placeholder (two tables count 3 rows). The other tables are named with the rows
// they lost.
TEST(BackupCli, ABackupWithoutItsFirstExtentGivesBackTheRowsItHolds) {
    const std::string huy = std::string(TARNWICK_REALDATA_DIR) +
                            "/../realbak/957__HuyCoder25092003__QuanLyMyPham__Database.bak";
    if (!std::ifstream(huy)) GTEST_SKIP() << "no real backups beside " << TARNWICK_REALDATA_DIR;
    const auto run = clitest::Run({"recover", huy, "--json"});
    EXPECT_EQ(run.nCode, 3);
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    std::map<std::string, const testjson::CValue*> tables;
    for (const auto& t : json["tables"].items) tables[t["name"].strValue] = &t;
    ASSERT_TRUE(tables.count("SanPham"));
    EXPECT_EQ((*tables["SanPham"])["decoded_rows"].dValue, 37);
    EXPECT_FALSE((*tables["SanPham"])["columns"].items.empty());
    bool types = false;
    for (const auto& [name, t] : tables)
        for (const auto& f : (*t)["damage"]["fallbacks"].items)
            types = types || (f.strValue.find("allocation unit 72057594052935680 ") != std::string::npos &&
                              (*t)["decoded_rows"].dValue == 3);
    EXPECT_TRUE(types);
    for (const char* lost : {"Cart", "ChiTietHoaDon", "HoaDon", "KhachHang", "LoaiSanPham", "Role", "User"}) {
        ASSERT_TRUE(tables.count(lost)) << lost;
        EXPECT_EQ((*tables[lost])["damage"]["rows_lost"].dValue, (*tables[lost])["catalog_rows"].dValue) << lost;
    }
    bool extent = false;
    for (const auto& loss : json["losses"].items)
        extent = extent || loss.strValue == "the backup lacks the first extent (file header, PFS, GAM and SGAM pages) 1:0-1:7";
    EXPECT_TRUE(extent);
    // The catalog of columns, read through its IAM page, names the columns of the server's own
    // tables the backup holds.
    double columnRows = 0;
    for (const auto& c : json["catalog_damage"].items)
        if (c["name"].strValue == "syscolpars") columnRows = c["rows_decoded"].dValue;
    EXPECT_GT(columnRows, 600);
}

}  // namespace
