// Page checksums: the algorithm agrees with every page real servers wrote, and a page changed
// after it was written still gives its rows, flagged by its table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "RealData.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageChecksum.h"
#include "pages/PageFormat.h"

namespace {

namespace fs = std::filesystem;
using namespace ferrox;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool IsFormattedPage(const uint8_t* page) {
    const uint16_t word = LoadU16(page + page::kHeaderWord);
    switch (word) {
    case page::kDataPage: case page::kIndexPage: case page::kTextMixPage: case page::kTextTreePage:
    case page::kIamPage: case page::kGamPage: case page::kSgamPage: case page::kPfsPage:
    case page::kBootPage: case page::kFileHeaderPage: case page::kDiffMapPage: case page::kBulkMapPage:
        return true;
    default:
        return false;
    }
}

}  // namespace

TEST(PageChecksum, EveryPageRealServersWroteWithAChecksumPassesIt) {
    const auto files = realdata::Files();
    if (files.empty()) GTEST_SKIP() << "no database files in " << realdata::Dir() << " (real data set absent)";
    size_t checked = 0;
    for (const fs::path& mdf : files) {
        SCOPED_TRACE(mdf.filename().string());
        const std::vector<uint8_t> bytes = ReadAll(mdf);
        for (size_t at = 0; at + page::kPageSize <= bytes.size(); at += page::kPageSize) {
            const uint8_t* p = bytes.data() + at;
            // Space a file grew by but never formatted holds whatever the disk held.
            if (!IsFormattedPage(p)) continue;
            const EPageCheck check = CheckPage(p);
            EXPECT_NE(check, EPageCheck::kFailed) << "page " << at / page::kPageSize;
            checked += check == EPageCheck::kPassed;
        }
    }
    EXPECT_GT(checked, 2500u);  // the 2005 and later files verify by checksum
}

TEST(PageChecksum, AnyChangedByteFailsButTheChecksumWordItself) {
    std::vector<uint8_t> p(page::kPageSize);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
    p[page::kFlagBitsHigh] = page::kChecksumFlag;
    StoreU32(p.data() + page::kTornBits, ComputePageChecksum(p.data()));
    ASSERT_EQ(CheckPage(p.data()), EPageCheck::kPassed);
    for (const size_t at : {0u, 100u, 511u, 512u, 4000u, page::kPageSize - 1}) {
        std::vector<uint8_t> changed = p;
        changed[at] ^= 0x10;
        EXPECT_EQ(CheckPage(changed.data()), EPageCheck::kFailed) << at;
    }
    p[page::kFlagBitsHigh] = 0;
    EXPECT_EQ(CheckPage(p.data()), EPageCheck::kNotChecked);
}

// A byte changed in a data page's free space (past its last record) leaves every record whole:
// the rows all come back, and the table counts the page and its rows as unvouched for.
TEST(PageChecksum, RowsOfAPageThatFailsAreKeptAndCounted) {
    const fs::path original = realdata::Dir() / "655__itsligo__sampledbs__northwnd.mdf";
    if (!fs::exists(original)) GTEST_SKIP() << original << " absent (real data set absent)";
    const fs::path copy = fs::temp_directory_path() / ("tarnwick-checksum-" + std::to_string(::getpid()) + ".mdf");
    std::vector<uint8_t> bytes = ReadAll(original);
    const auto intact = realdata::Recover(original);
    const auto* orders = dynamic_cast<CSqlTable*>(intact->m_pObjectList->SearchNode(u"Orders"));
    ASSERT_NE(orders, nullptr);
    ASSERT_FALSE(orders->GetPageList().IsEmpty());
    const uint32_t pageNo = orders->GetPageList().GetAt(0).nPage;
    uint8_t* p = bytes.data() + size_t(pageNo) * page::kPageSize;
    ASSERT_EQ(CheckPage(p), EPageCheck::kPassed);
    const uint16_t freeData = LoadU16(p + page::kFreeData);
    ASSERT_LT(freeData + 1u, page::kPageSize - 2u * LoadU16(p + page::kSlotCount));
    p[freeData + 1] ^= 0xFF;
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const auto damaged = realdata::Recover(copy, 655);
    const auto* table = dynamic_cast<CSqlTable*>(damaged->m_pObjectList->SearchNode(u"Orders"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetRecords(), orders->GetRecords());
    EXPECT_EQ(table->GetChecksumFailedPages(), 1u);
    EXPECT_GT(table->GetRowsFromFailedPages(), 0u);
    EXPECT_LT(table->GetRowsFromFailedPages(), table->GetRecords());
    EXPECT_EQ(orders->GetChecksumFailedPages(), 0u);
    fs::remove(copy);
}
