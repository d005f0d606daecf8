// Files of the servers after 2016 through the command line: a file of every version from 2017 to
// 2025 comes back whole and exits 0, a file of a version later than any known is read as the
// newest one and the run says it guessed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"

using namespace testdb;

namespace {

struct STRun {
    int nCode = 0;
    testjson::CValue json;
    std::string strErr;
};

STRun Recover(const std::string& path, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"recover", path, "--json"};
    args.insert(args.end(), more.begin(), more.end());
    std::ostringstream out, err;
    STRun run;
    run.nCode = tarnwick::RunCli(args, out, err, {});
    run.json = testjson::CParser(out.str()).Parse();
    run.strErr = err.str();
    return run;
}

std::string Losses(const testjson::CValue& json) {
    std::string text;
    for (const auto& item : json["losses"].items) text += item.strValue + "\n";
    return text;
}

void DescribeShop(CTestDatabase& db) {
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("ID", kInt).NotNull().Column("Note", VarChar(40)).Column("When", kDateTime2_7).Column("Who", NVarChar(20));
    orders.PrimaryKey("PK_Orders", {"ID"});
    orders.Generate(300, [](uint64_t i) -> CTestRow {
        return {static_cast<int>(i), "note " + std::to_string(i), nullptr, "who " + std::to_string(i % 7)};
    });
}

TEST(LaterVersions, EveryVersionFrom2017To2025ComesBackWhole) {
    const struct {
        uint16_t version;
        const char* server;
    } cases[] = {{869, "SQL Server 2017"}, {904, "SQL Server 2019"}, {957, "SQL Server 2022"}, {998, "SQL Server 2025"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        clitest::CTempFolder folder;
        CTestDatabase db(k2005, u"shop");
        UseCatalog2008(db, c.version);
        DescribeShop(db);
        ASSERT_TRUE(db.Write(folder.File("shop.mdf")));
        const STRun run = Recover(folder.File("shop.mdf"));
        EXPECT_EQ(run.nCode, tarnwick::kExitDone) << Losses(run.json) << run.strErr;
        EXPECT_TRUE(run.json["complete"].bValue);
        EXPECT_EQ(run.json["dbi_version"].dValue, c.version);
        EXPECT_NE(run.strErr.find(std::string("(") + c.server + ")"), std::string::npos) << run.strErr;
        ASSERT_EQ(run.json["tables"].items.size(), 1u);
        EXPECT_EQ(run.json["tables"].items[0]["decoded_rows"].dValue, 300);
    }
}

TEST(LaterVersions, AVersionLaterThanAnyKnownIsReadAsTheNewestAndNamedAGuess) {
    clitest::CTempFolder folder;
    CTestDatabase db(k2005, u"shop");
    UseCatalog2008(db, 1010);
    DescribeShop(db);
    ASSERT_TRUE(db.Write(folder.File("shop.mdf")));
    const STRun run = Recover(folder.File("shop.mdf"));
    EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete);
    EXPECT_FALSE(run.json["complete"].bValue);
    EXPECT_EQ(run.json["tables"].items[0]["decoded_rows"].dValue, 300);
    EXPECT_NE(Losses(run.json).find("dbi_version 1010 (a version later than SQL Server 2025): the file was read as a "
                                    "file of SQL Server 2025"),
              std::string::npos)
        << Losses(run.json);
}

}  // namespace
