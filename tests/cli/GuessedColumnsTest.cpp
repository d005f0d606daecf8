// Tables that lost every definition of their columns: the types are guessed from the records,
// and where the guess is right every value comes back as it was; the report says it guessed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestCatalog2000.h"
#include "TestCatalog2005.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"

using namespace testdb;

namespace {

struct STRecovered {
    int nCode = 0;
    testjson::CValue json;
};

STRecovered RecoverToCsv(const std::string& path, const std::string& folder) {
    std::ostringstream out, err;
    STRecovered r;
    std::filesystem::create_directories(folder);
    r.nCode = tarnwick::RunCli({"recover", path, "--json", "--csv", folder}, out, err, {});
    r.json = testjson::CParser(out.str()).Parse();
    return r;
}

// The data lines of a CSV file (its header left out), sorted: the rows as a multiset.
std::vector<std::string> DataLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty()) lines.erase(lines.begin());
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Fallbacks(const testjson::CValue& json, const std::string& table) {
    std::string all;
    for (const auto& t : json["tables"].items)
        if (t["name"].strValue == table)
            for (const auto& f : t["damage"]["fallbacks"].items) all += f.strValue + "\n";
    return all;
}

struct STCase {
    const char* pszName;
    EVersion eVersion;
    bool b2008;
};

std::unique_ptr<CTestDatabase> Ledger(const STCase& c) {
    auto db = std::make_unique<CTestDatabase>(c.eVersion, u"guess");
    if (c.b2008) {
        db->SetDbiVersion(655);
        db->SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
    } else if (c.eVersion == k2005) {
        db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    }
    CTestTable& t = db->AddTable("Ledger");
    t.Column("ID", kInt).NotNull().Column("Name", NVarChar(30)).Column("Opened", kDateTime).Column("Amount", kMoney);
    t.Column("Active", kBit).Column("Code", NChar(5)).Column("Region", Char(4)).Column("Units", kSmallInt);
    t.Column("Note", VarChar(40)).Column("Rate", kFloat);
    static const char* const kCodes[] = {"ALFKI", "BONAP", "CHOPS", "DUMON", "ERNSH"};
    static const char* const kRegions[] = {"WA", "OR", "CA", "NY"};
    t.Generate(400, [](uint64_t i) -> CTestRow {
        const std::string day = std::to_string(10 + i % 18);
        return {static_cast<long long>(1000 + i),
                "customer " + std::to_string(i * 37 % 1000),
                i % 11 == 0 ? CTestValue(nullptr) : CTestValue("2019-03-" + day + " 0" + std::to_string(i % 10) + ":15:00.000"),
                std::to_string(i * 13 % 900) + "." + std::to_string(10 + i % 90),
                static_cast<long long>(i % 3 == 0),
                kCodes[i % 5],
                kRegions[i % 4],
                static_cast<long long>(i % 500),
                i % 7 == 0 ? CTestValue(nullptr) : CTestValue("note " + std::to_string(i)),
                static_cast<double>(i) / 8.0 + 0.5};
    });
    return db;
}

// The pages of every catalog table that holds column definitions or their places.
std::vector<uint32_t> ColumnCatalogPages(CTestDatabase& db, const STCase& c) {
    std::vector<uint32_t> ids;
    if (c.eVersion == k2000)
        ids = {kSysColumnsId};
    else if (c.b2008)
        ids = {kSysColParsId, kSysRsColsId};
    else
        ids = {kSysColParsId, kSysRowsetColumnsId, kSysHobtColumnsId};
    std::vector<uint32_t> pages;
    for (uint32_t id : ids)
        for (uint32_t p : db.GetSystemPages(id)) pages.push_back(p);
    return pages;
}

}  // namespace

TEST(GuessedColumns, LostDefinitionsComeBackTypedWithEveryValue) {
    for (const STCase& c : {STCase{"2000", k2000, false}, STCase{"2005", k2005, false}, STCase{"2008", k2005, true}}) {
        SCOPED_TRACE(c.pszName);
        clitest::CTempFolder folder;
        auto db = Ledger(c);
        db->Build();
        ASSERT_TRUE(db->Write(folder.File("clean.mdf")));
        const std::string cleanCsv = folder.File("clean");
        const STRecovered before = RecoverToCsv(folder.File("clean.mdf"), cleanCsv);
        ASSERT_EQ(before.nCode, tarnwick::kExitDone);

        const std::vector<uint32_t> pages = ColumnCatalogPages(*db, c);
        ASSERT_FALSE(pages.empty());
        for (uint32_t p : pages) db->Damage().ZeroPage(p);
        ASSERT_TRUE(db->Write(folder.File("damaged.mdf")));
        const std::string damagedCsv = folder.File("damaged");
        const STRecovered after = RecoverToCsv(folder.File("damaged.mdf"), damagedCsv);

        // A guess is never a complete recovery.
        EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
        EXPECT_FALSE(after.json["complete"].bValue);
        EXPECT_NE(Fallbacks(after.json, "Ledger").find("typed as their values suggest"), std::string::npos)
            << Fallbacks(after.json, "Ledger");
        const std::vector<std::string> want = DataLines(before.json["csv_folder"].strValue + "/Ledger.csv");
        ASSERT_EQ(want.size(), 400u);
        EXPECT_EQ(DataLines(after.json["csv_folder"].strValue + "/Ledger.csv"), want);
    }
}
