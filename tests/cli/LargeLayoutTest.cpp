// Files past one PFS interval (8088 pages) and past one GAM interval (511232 pages, 4 GB) as a
// server lays them out: the map pages where they belong, no row on them, one IAM page per GAM
// interval a table uses. Such a file recovers whole with nothing reported lost. The space
// between the tables' pages is left unallocated, so the files are sparse and cost little disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"

using namespace testdb;

namespace {

struct STRun {
    int nCode = 0;
    testjson::CValue json;
};

STRun Recover(const std::string& path) {
    std::ostringstream out, err;
    STRun run;
    run.nCode = tarnwick::RunCli({"recover", path, "--json"}, out, err, {});
    run.json = testjson::CParser(out.str()).Parse();
    return run;
}

std::vector<uint8_t> ReadPage(const std::string& path, uint32_t p) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(p) * ferrox::page::kPageSize);
    std::vector<uint8_t> bytes(ferrox::page::kPageSize);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

CTestRow OrderRow(uint64_t i) {
    return {static_cast<long long>(i), "order " + std::to_string(i * 7), CTestValue(std::string(30 + i % 200, 't'))};
}

void ExpectWhole(const STRun& run, uint64_t rows) {
    EXPECT_EQ(run.nCode, tarnwick::kExitDone);
    EXPECT_TRUE(run.json["complete"].bValue);
    for (const auto& loss : run.json["losses"].items) ADD_FAILURE() << loss.strValue;
    ASSERT_EQ(run.json["tables"].items.size(), 1u);
    EXPECT_EQ(run.json["tables"].items[0]["decoded_rows"].dValue, double(rows));
}

// No page of the table's rows, long values or IAM chain lies where a map page belongs.
void ExpectNoPageOnAMap(const CTestTable& t) {
    for (const std::vector<uint32_t>* pages : {&t.GetDataPages(), &t.GetTextPages(), &t.GetIAMPages()})
        for (uint32_t p : *pages) EXPECT_EQ(ferrox::page::FixedPageKind(p), 0) << "page " << p;
}

bool Straddles(const std::vector<uint32_t>& pages, uint32_t p) {
    bool before = false, after = false;
    for (uint32_t q : pages) (q < p ? before : after) = true;
    return before && after;
}

// Orders (clustered, with a text column) laid out from page 24 on, then past the gap left
// unallocated: its pages lie on both sides of the page named, none where a map page belongs.
struct STLaidOut {
    std::unique_ptr<CTestDatabase> db;
    std::string strPath;
};
STLaidOut OrdersAround(const clitest::CTempFolder& folder, EVersion version, uint32_t around, uint64_t rows) {
    auto db = std::make_unique<CTestDatabase>(version, u"large");
    if (version == k2005) db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    db->TornPages(version == k2000);
    db->LeaveUnallocated(32, around - 16);
    CTestTable& t = db->AddTable("Orders");
    t.Column("ID", kInt).NotNull().Column("Who", Char(150)).Column("Note", kText);
    t.PrimaryKey("PK_Orders", {"ID"});
    t.Generate(rows, OrderRow);
    db->Build();
    EXPECT_TRUE(Straddles(t.GetDataPages(), around));
    ExpectNoPageOnAMap(t);
    const std::string path = folder.File("orders.mdf");
    EXPECT_TRUE(db->Write(path));
    return {std::move(db), path};
}

}  // namespace

// A table whose pages lie before and after the second PFS page (8088).
TEST(LargeLayout, ATableAcrossPfsIntervalsComesBackWhole) {
    for (EVersion version : {k2000, k2005}) {
        SCOPED_TRACE(version == k2000 ? "2000" : "2005");
        clitest::CTempFolder folder;
        constexpr uint64_t kRows = 3000;
        const STLaidOut file = OrdersAround(folder, version, ferrox::pfs::kInterval, kRows);
        EXPECT_EQ(ferrox::LoadU16(ReadPage(file.strPath, ferrox::pfs::kInterval).data()), ferrox::page::kPfsPage);
        ExpectWhole(Recover(file.strPath), kRows);
    }
}

// A table in two GAM intervals: its IAM chain holds one page for each, the second mapping the
// interval from page 511232, whose first extent holds the GAM, SGAM, DCM and BCM pages.
TEST(LargeLayout, ATableAcrossGamIntervalsComesBackWhole) {
    clitest::CTempFolder folder;
    constexpr uint64_t kRows = 2000;
    const STLaidOut file = OrdersAround(folder, k2005, ferrox::gam::kInterval, kRows);
    const std::string& path = file.strPath;
    const CTestTable& t = *file.db->FindTable("Orders");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size) / 100) << "the unallocated space is no hole";

    ASSERT_EQ(t.GetIAMPages().size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const std::vector<uint8_t> iam = ReadPage(path, t.GetIAMPages()[k]);
        const uint8_t* header = iam.data() + ferrox::LoadU16(iam.data() + ferrox::page::SlotEntryPos(0));
        EXPECT_EQ(ferrox::LoadU32(header + ferrox::iam::kStartPage), k * ferrox::gam::kInterval);
    }
    const uint16_t maps[] = {ferrox::page::kGamPage, ferrox::page::kSgamPage, 0, 0, 0, 0, ferrox::page::kDiffMapPage,
                             ferrox::page::kBulkMapPage};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ferrox::LoadU16(ReadPage(path, ferrox::gam::kInterval + i).data()), maps[i]) << "page +" << i;
    ExpectWhole(Recover(path), kRows);
}

// A map page overwritten by a page of another kind (a misdirected write of a data page) is named
// as lost, the differential and bulk changed maps too: every page of fixed place has its kind.
TEST(LargeLayout, AMapPageHoldingAnotherKindIsNamed) {
    clitest::CTempFolder folder;
    const STLaidOut file = OrdersAround(folder, k2005, ferrox::pfs::kInterval, 3000);
    const std::string& clean = file.strPath;
    const std::vector<uint8_t> data = ReadPage(clean, file.db->FindTable("Orders")->GetDataPages().front());
    for (uint32_t victim : {2u, 3u, 6u, 7u, ferrox::pfs::kInterval}) {
        SCOPED_TRACE(victim);
        const std::string path = folder.File("victim.mdf");
        std::filesystem::copy_file(clean, path, std::filesystem::copy_options::overwrite_existing);
        std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
            .seekp(std::streamoff(victim) * ferrox::page::kPageSize)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        const STRun run = Recover(path);
        EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete);
        ASSERT_FALSE(run.json["losses"].items.empty());
        const std::string& first = run.json["losses"].items[0].strValue;
        EXPECT_NE(first.find("zeroed or overwritten (pages " + std::to_string(victim) + ")"), std::string::npos) << first;
    }
}
