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

// namesNull: some names are NULL, which tells where the first variable-length column lies
// among the others (without it the column order itself would be a guess).
std::unique_ptr<CTestDatabase> Ledger(const STCase& c, uint64_t rows = 400, bool namesNull = true) {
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
    t.Generate(rows, [namesNull](uint64_t i) -> CTestRow {
        const std::string day = std::to_string(10 + i % 18);
        return {static_cast<long long>(1000 + i),
                namesNull && i % 13 == 5 ? CTestValue(nullptr) : CTestValue("customer " + std::to_string(i * 37 % 1000)),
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
        // The CSV folder says itself what was guessed.
        std::ifstream report(after.json["csv_folder"].strValue + "/Recovery report.txt");
        const std::string text((std::istreambuf_iterator<char>(report)), {});
        EXPECT_NE(text.find("typed as their values suggest"), std::string::npos) << text;
    }
}

// A guess that a handful of records barely ties down, or whose column order would be a guess
// too (nothing tells where the variable-length columns lie), is not shown: the bytes come back
// as they are.
TEST(GuessedColumns, AGuessNotToldKeepsTheBytes) {
    struct STBytesCase {
        const char* pszWhat;
        uint64_t nRows;
        bool bNamesNull;
    };
    for (const STBytesCase& b : {STBytesCase{"a handful of records", 8, true}, STBytesCase{"no NULL tells", 400, false}}) {
        SCOPED_TRACE(b.pszWhat);
        const STCase c{"2005", k2005, false};
        clitest::CTempFolder folder;
        auto db = Ledger(c, b.nRows, b.bNamesNull);
        db->Build();
        for (uint32_t p : ColumnCatalogPages(*db, c)) db->Damage().ZeroPage(p);
        ASSERT_TRUE(db->Write(folder.File("damaged.mdf")));
        const STRecovered after = RecoverToCsv(folder.File("damaged.mdf"), folder.File("csv"));
        EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
        const std::string fallbacks = Fallbacks(after.json, "Ledger");
        EXPECT_NE(fallbacks.find("InferredFixed binary("), std::string::npos) << fallbacks;
        EXPECT_EQ(DataLines(after.json["csv_folder"].strValue + "/Ledger.csv").size(), b.nRows);
    }
}

// A 2005 file keeps the column ids (sysrowsetcolumns) apart from the places in the record
// (syshobtcolumns): with only the places lost the table is laid out as a server lays out a new
// one, said so, and not decoded as NULLs at offset 0.
TEST(GuessedColumns, LostLeafPlacesAreLaidOutAsANewTable) {
    const STCase c{"2005", k2005, false};
    clitest::CTempFolder folder;
    auto db = Ledger(c);
    db->Build();
    ASSERT_TRUE(db->Write(folder.File("clean.mdf")));
    const STRecovered before = RecoverToCsv(folder.File("clean.mdf"), folder.File("clean"));
    const std::vector<uint32_t> pages = db->GetSystemPages(kSysHobtColumnsId);
    ASSERT_FALSE(pages.empty());
    for (uint32_t p : pages) db->Damage().ZeroPage(p);
    ASSERT_TRUE(db->Write(folder.File("damaged.mdf")));
    const STRecovered after = RecoverToCsv(folder.File("damaged.mdf"), folder.File("damaged"));
    EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
    EXPECT_NE(Fallbacks(after.json, "Ledger").find("places of its columns in its records are lost"), std::string::npos)
        << Fallbacks(after.json, "Ledger");
    EXPECT_EQ(DataLines(after.json["csv_folder"].strValue + "/Ledger.csv"),
              DataLines(before.json["csv_folder"].strValue + "/Ledger.csv"));
}

// A real file that lost every page of the catalog tables holding its columns and its storage
// (syscolpars, sysrscols, sysallocunits, sysrowsets): each table's unit is found by its pages'
// headers, its columns guessed from its records, and the unit matched to its table by what the
// keys and defaults still say; the tables whose guess holds come back with every row.
TEST(GuessedColumns, ARealFileWithoutColumnOrStorageRowsGetsItsTablesBack) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    constexpr uint32_t kCatalogTables[] = {kSysColParsId, kSysRsColsId, kSysAllocUnitsId, kSysRowsetsId};
    size_t zeroed = 0;
    for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
        const uint16_t hi = uint16_t(page[6] | page[7] << 8);
        const uint32_t id = uint32_t(page[24] | page[25] << 8 | page[26] << 16 | uint32_t(page[27]) << 24);
        if (page[1] != 1 || hi >= 256 || std::find(std::begin(kCatalogTables), std::end(kCatalogTables), id) ==
                                             std::end(kCatalogTables))
            continue;
        std::fill_n(bytes.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
        ++zeroed;
    }
    ASSERT_GT(zeroed, 10u);
    clitest::CTempFolder folder;
    std::ofstream(folder.File("damaged.mdf"), std::ios::binary) << bytes;
    const STRecovered before = RecoverToCsv(original, folder.File("clean"));
    const STRecovered after = RecoverToCsv(folder.File("damaged.mdf"), folder.File("damaged"));
    EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
    for (const char* table : {"Orders", "Order Details"}) {
        SCOPED_TRACE(table);
        EXPECT_NE(Fallbacks(after.json, table).find("was matched to it by what the catalog still says"),
                  std::string::npos);
        const std::vector<std::string> want = DataLines(before.json["csv_folder"].strValue + "/" + table + ".csv");
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(DataLines(after.json["csv_folder"].strValue + "/" + table + ".csv"), want);
    }
}
