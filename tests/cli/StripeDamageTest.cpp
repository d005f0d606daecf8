// Ransomware stripes: 128 random bytes of every 128 KB of a file (every 16th page), at a page's
// start, its end or its middle. A hit page is not a lost page: every record the stripe did not
// touch comes back exactly, and no record it touched comes back as if whole (a value on the
// stripe is NULL and its row named, a record whose structure lies there is left out and counted).
#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "RealData.h"
#include "TestCatalog2005.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "pages/PageFormat.h"

using namespace testdb;
namespace page = ferrox::page;

namespace {

enum class ELayout { k2000, k2000Torn, k2005, k2008 };
enum class EPlace { kStart, kEnd, kMiddle };

struct STCase {
    const char* pszName;
    ELayout eLayout;
    EPlace ePlace;
    // The stripe lies at the first PFS page's place (page 1): the map that says which pages
    // are in use loses its header and the bytes of its first pages with the pages it hits.
    bool bOnPfs = false;
};

constexpr uint32_t kStripe = 128;
constexpr uint32_t kPeriod = 16;  // 128 KB of 8 KB pages
constexpr uint64_t kRows = 9000;

std::string Note(uint64_t i) { return "order note number " + std::to_string(i * 7); }
std::string Who(uint64_t i) { return "c" + std::to_string(i % 9) + std::string(10, ' '); }

std::unique_ptr<CTestDatabase> Orders(ELayout layout, std::vector<CTestRow> freedSlotRows = {}, bool ghosts = false) {
    auto db = std::make_unique<CTestDatabase>(layout == ELayout::k2000 || layout == ELayout::k2000Torn ? k2000 : k2005,
                                              u"striped");
    if (layout == ELayout::k2000Torn) db->TornPages();
    if (layout == ELayout::k2005) db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    if (layout == ELayout::k2008) {
        db->SetDbiVersion(655);
        db->SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
    }
    CTestTable& t = db->AddTable("Orders");
    t.Column("ID", kInt).NotNull().Column("Note", VarChar(80)).Column("Who", Char(12));
    t.PrimaryKey("PK_Orders", {"ID"});
    t.FreedSlotRows(std::move(freedSlotRows), ghosts);
    t.Generate(kRows, [](uint64_t i) -> CTestRow { return {static_cast<long long>(i), Note(i), Who(i)}; });
    db->Build();
    return db;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t PlaceInPage(EPlace place) {
    return place == EPlace::kStart ? 0 : place == EPlace::kEnd ? page::kPageSize - kStripe : (page::kPageSize - kStripe) / 2;
}

}  // namespace

class StripeDamage : public ::testing::TestWithParam<STCase> {};

TEST_P(StripeDamage, UntouchedRecordsComeBackExactlyAndTouchedOnesAreNamed) {
    const STCase& c = GetParam();
    auto db = Orders(c.eLayout);
    const std::vector<uint32_t>& dataPages = db->FindTable("Orders")->GetDataPages();
    ASSERT_GT(dataPages.size(), 3 * kPeriod);
    const uint32_t residue = c.bOnPfs ? 1 : dataPages[dataPages.size() / 2] % kPeriod;
    size_t hitPages = 0;
    for (uint32_t p : dataPages) hitPages += p % kPeriod == residue;
    db->Damage().Stripes(residue, kPeriod, PlaceInPage(c.ePlace), kStripe, 77);
    clitest::CTempFolder folder;
    const std::string path = folder.File("striped.mdf");
    ASSERT_TRUE(db->Write(path));

    std::ostringstream out, err;
    const int code = tarnwick::RunCli({"recover", path, "--json", "--csv", folder.GetPath()}, out, err, {});
    EXPECT_EQ(code, tarnwick::kExitIncomplete);
    const testjson::CValue json = testjson::CParser(out.str()).Parse();
    bool named = false;
    for (const auto& loss : json["losses"].items) {
        named = named || loss.strValue.find("holds a stripe") != std::string::npos;
        // The pages a stripe hit are read around it, never called lost.
        EXPECT_EQ(loss.strValue.find("zeroed or overwritten"), std::string::npos) << loss.strValue;
    }
    EXPECT_TRUE(named) << out.str();
    testjson::CValue table;
    for (const auto& t : json["tables"].items)
        if (t["name"].strValue == "Orders") table = t;
    const std::string csvFolder = json["csv_folder"].strValue;
    const std::string report = ReadFile(csvFolder + "/Recovery report.txt");

    // Every row back is its own row exactly, or named in the report by its key.
    std::istringstream csv(ReadFile(csvFolder + "/Orders.csv"));
    std::string line;
    std::getline(csv, line);
    std::map<uint64_t, int> seen;
    uint64_t exact = 0;
    while (std::getline(csv, line)) {
        line.pop_back();  // CR
        const uint64_t id = std::stoull(line.substr(0, line.find(',')));
        ++seen[id];
        if (line == std::to_string(id) + "," + Note(id) + "," + Who(id)) {
            ++exact;
            continue;
        }
        EXPECT_NE(report.find("(ID " + std::to_string(id) + "): "), std::string::npos) << line;
    }
    for (const auto& [id, times] : seen) EXPECT_EQ(times, 1) << "row " << id << " comes back twice";
    // A row that did not come back is a record the stripe hit, counted.
    const uint64_t missing = kRows - seen.size();
    EXPECT_LE(missing, static_cast<uint64_t>(table["damage"]["records_damaged"].dValue));
    EXPECT_EQ(table["damage"]["rows_lost"].dValue, double(missing));
    // A page holds some 150 rows; a stripe touches a few of them (and a torn page whose header
    // is lost some more).
    EXPECT_GE(exact + 20 * hitPages, kRows) << "rows back exactly: " << exact << " of " << kRows << ", "
                                            << hitPages << " data pages hit";
}

INSTANTIATE_TEST_SUITE_P(
    Places, StripeDamage,
    ::testing::Values(STCase{"Start2000", ELayout::k2000, EPlace::kStart},
                      STCase{"End2000", ELayout::k2000, EPlace::kEnd},
                      STCase{"Middle2000", ELayout::k2000, EPlace::kMiddle},
                      STCase{"StartTorn2000", ELayout::k2000Torn, EPlace::kStart},
                      STCase{"MiddleTorn2000", ELayout::k2000Torn, EPlace::kMiddle},
                      STCase{"Start2005", ELayout::k2005, EPlace::kStart},
                      STCase{"End2005", ELayout::k2005, EPlace::kEnd},
                      STCase{"Middle2005", ELayout::k2005, EPlace::kMiddle},
                      STCase{"Start2008", ELayout::k2008, EPlace::kStart},
                      STCase{"End2008", ELayout::k2008, EPlace::kEnd},
                      STCase{"Middle2008", ELayout::k2008, EPlace::kMiddle},
                      STCase{"StartOnPfs2000", ELayout::k2000, EPlace::kStart, true},
                      STCase{"StartOnPfs2005", ELayout::k2005, EPlace::kStart, true}),
    [](const ::testing::TestParamInfo<STCase>& info) { return std::string(info.param.pszName); });

// A slot array the stripe took over a page that also holds the bytes of deleted rows. Ghosts
// (a ghost cleanup frees their slots and leaves their bytes) are never rows a lost slot named:
// every live record is found by its shape. Deleted records that look live cannot be told from
// the live ones, so none is taken, and the records of the lost slots are left out and counted,
// never lost in silence.
class StripeOverDeletedRows : public ::testing::TestWithParam<bool> {};

TEST_P(StripeOverDeletedRows, LiveRecordsOfLostSlotsAreFoundOrCounted) {
    const bool ghosts = GetParam();
    std::vector<CTestRow> deleted;
    for (uint64_t i = 0; i < 12; ++i) deleted.push_back({static_cast<long long>(kRows + i), Note(i), Who(i)});
    auto db = Orders(ELayout::k2005, deleted, ghosts);
    const std::vector<uint32_t>& dataPages = db->FindTable("Orders")->GetDataPages();
    const uint32_t last = dataPages.back();
    // The deleted rows lie on the last page, whose lost slots name more records than them.
    ASSERT_GT(db->GetPage(last)->GetSlotCount(), kStripe / 2 + 12);
    db->Damage().Stripes(last % kPeriod, kPeriod, page::kPageSize - kStripe, kStripe, 78);
    clitest::CTempFolder folder;
    const std::string path = folder.File("striped.mdf");
    ASSERT_TRUE(db->Write(path));

    std::ostringstream out, err;
    EXPECT_EQ(tarnwick::RunCli({"recover", path, "--json", "--csv", folder.GetPath()}, out, err, {}),
              tarnwick::kExitIncomplete);
    const testjson::CValue json = testjson::CParser(out.str()).Parse();
    testjson::CValue table;
    for (const auto& t : json["tables"].items)
        if (t["name"].strValue == "Orders") table = t;
    std::istringstream csv(ReadFile(json["csv_folder"].strValue + "/Orders.csv"));
    std::string line;
    uint64_t back = 0;
    std::getline(csv, line);
    while (std::getline(csv, line)) {
        EXPECT_LT(std::stoull(line.substr(0, line.find(','))), kRows) << "a deleted row came back: " << line;
        ++back;
    }
    if (ghosts) {
        EXPECT_EQ(back, kRows) << out.str();
    } else {
        EXPECT_LT(back, kRows);
        EXPECT_GE(static_cast<uint64_t>(table["damage"]["records_damaged"].dValue), kRows - back) << out.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Deleted, StripeOverDeletedRows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Ghosts" : "FreedSlots");
                         });

// Copies of files real servers wrote, striped where their catalog pages lie: the PFS page's
// place (a catalog page losing its header and its PFS byte at once), and a catalog page whose
// records a stripe's middle takes beside ghosts (no record is looked for inside a hit one).
// What the catalog still holds names every table, with no placeholder for what it lost.
struct STRealCase {
    const char* pszName;
    const char* pszFile;
    uint32_t nResidue;
    EPlace ePlace;
};

class StripeOnRealCatalog : public ::testing::TestWithParam<STRealCase> {};

TEST_P(StripeOnRealCatalog, EveryTableKeepsItsNameAndColumns) {
    const STRealCase& c = GetParam();
    const std::filesystem::path source = realdata::Dir() / c.pszFile;
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no real file at " << source;
    std::string image = ReadFile(source.string());
    std::mt19937 rng(c.nResidue * 31u + static_cast<uint32_t>(c.ePlace));
    for (uint64_t at = uint64_t(c.nResidue) * page::kPageSize + PlaceInPage(c.ePlace); at + kStripe <= image.size();
         at += kPeriod * page::kPageSize)
        for (uint32_t b = 0; b < kStripe; ++b) image[at + b] = static_cast<char>(rng());
    clitest::CTempFolder folder;
    const std::string path = folder.File("striped.mdf");
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    std::ostringstream out, err;
    EXPECT_EQ(tarnwick::RunCli({"recover", path, "--json"}, out, err, {}), tarnwick::kExitIncomplete);
    const testjson::CValue json = testjson::CParser(out.str()).Parse();
    for (const auto& loss : json["losses"].items) {
        EXPECT_EQ(loss.strValue.find("RecTab"), std::string::npos) << loss.strValue;
        EXPECT_EQ(loss.strValue.find("inferred"), std::string::npos) << loss.strValue;
        EXPECT_EQ(loss.strValue.find("zeroed or overwritten"), std::string::npos) << loss.strValue;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StripeOnRealCatalog,
    ::testing::Values(STRealCase{"PfsPlaceStart", "611__c29m__Tractis_aspnet_demo__aspnetdb.mdf", 1, EPlace::kStart},
                      STRealCase{"CatalogMiddle", "611__haacked__Subtext__Subtext.mdf", 10, EPlace::kMiddle}),
    [](const ::testing::TestParamInfo<STRealCase>& info) { return std::string(info.param.pszName); });
