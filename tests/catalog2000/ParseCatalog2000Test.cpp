// The 2000 catalog driver: its progress steps, a stop at any of them, a file without a
// catalog, and the identity descriptions syscolumns.autoval can hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "CatalogFixtures2000.h"
#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog2000/ColumnIdentity2000.h"

using namespace fixture2000;
namespace fs = std::filesystem;

namespace {

// Records the progress messages; raises the stop flag when a chosen position arrives.
class CRecordingProgress : public CProgressWindow {
public:
    explicit CRecordingProgress(int32_t stopAt = -1) : m_nStopAt(stopAt) {}
    void SetRange(int32_t lower, int32_t upper) override {
        m_nLower = lower;
        m_nUpper = upper;
    }
    void SetPos(int32_t pos) override {
        m_positions.push_back(pos);
        if (pos == m_nStopAt) g_bStopParsing = true;
    }
    int32_t m_nStopAt;
    int32_t m_nLower = -1;
    int32_t m_nUpper = -1;
    std::vector<int32_t> m_positions;
};

std::u16string RealPubs2000() {
    const fs::path file = fs::path(TARNWICK_REALDATA_DIR) / "539__ahaoouba__sqldata__pubs.mdf";
    std::error_code ec;
    return fs::exists(file, ec) ? Utf8ToUtf16(file.string()) : std::u16string();
}

class ParseCatalog2000 : public ::testing::Test {
protected:
    void SetUp() override { g_bStopParsing = false; }
    void TearDown() override { g_bStopParsing = false; }
};

TEST_F(ParseCatalog2000, WalksPositionsZeroToEight) {
    const std::u16string pubs = RealPubs2000();
    if (pubs.empty()) GTEST_SKIP() << "real pubs file (539) absent from " TARNWICK_REALDATA_DIR;
    CSqlDataContainer container;
    container.m_strFilePath = pubs;
    CRecordingProgress progress;
    container.m_pProgressWnd = &progress;
    EXPECT_TRUE(CSqlTableParser().ParseCatalog(&container));
    EXPECT_EQ(progress.m_nLower, 0);
    EXPECT_EQ(progress.m_nUpper, 8);
    EXPECT_EQ(progress.m_positions, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(CPregressStatus::GetTableCount(), 11);
}

TEST_F(ParseCatalog2000, StopAtAnyStepEndsThereAndKeepsWhatWasBuilt) {
    const std::u16string pubs = RealPubs2000();
    if (pubs.empty()) GTEST_SKIP() << "real pubs file (539) absent from " TARNWICK_REALDATA_DIR;
    for (int32_t stopAt = 0; stopAt <= 7; ++stopAt) {
        SCOPED_TRACE(stopAt);
        g_bStopParsing = false;
        CSqlDataContainer container;
        container.m_strFilePath = pubs;
        CRecordingProgress progress(stopAt);
        container.m_pProgressWnd = &progress;
        EXPECT_FALSE(CSqlTableParser().ParseCatalog(&container));
        ASSERT_FALSE(progress.m_positions.empty());
        EXPECT_EQ(progress.m_positions.back(), stopAt);
        // Objects come with step 1: whatever was built before the stop stays.
        EXPECT_EQ(container.m_pObjectList->m_pHead != nullptr, stopAt >= 1);
    }
}

TEST_F(ParseCatalog2000, StopDuringAReaderReturnsAtOnce) {
    const std::u16string pubs = RealPubs2000();
    if (pubs.empty()) GTEST_SKIP() << "real pubs file (539) absent from " TARNWICK_REALDATA_DIR;
    CSqlDataContainer container;
    container.m_strFilePath = pubs;
    CSqlTableParser parser;
    ASSERT_TRUE(parser.LoadSysObjects(&container));
    g_bStopParsing = true;
    EXPECT_FALSE(parser.LoadSysColumns(&container));
    EXPECT_FALSE(parser.LoadSysIndexes(&container));
    EXPECT_FALSE(parser.LoadSysComments(&container));
}

// Without syscolumns the rest of the catalog is still read (its tables' pages may still come
// back under placeholders); with no data page of any table either, the catalog fails.
TEST_F(ParseCatalog2000, FileWithoutACatalogOrDataPagesFailsAfterTheWholeCatalog) {
    CPageFile file(16);
    CSqlDataContainer container;
    container.m_strFilePath = file.Write();
    CRecordingProgress progress;
    container.m_pProgressWnd = &progress;
    EXPECT_FALSE(CSqlTableParser().ParseCatalog(&container));
    EXPECT_EQ(progress.m_positions, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(CSqlTableParser().ParseCatalog(nullptr));
}

TEST(ColumnIdentity2000, AutovalLayouts) {
    struct STCase {
        const char* what;
        std::vector<uint8_t> autoval;
        bool identity;
        int32_t seed;
        int32_t increment;
    };
    const STCase cases[] = {
        {"int IDENTITY(100,1)", {5, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 1}, true, 100, 1},
        {"smallint IDENTITY(1,1) as the server writes it", {0x0e, 0, 1, 0, 1, 0, 0x82}, true, 1, 1},
        {"smallint with a negative increment", {0, 0, 0xfe, 0xff, 10, 0, 1}, true, 10, -2},
        {"tinyint seeds are unsigned", {0, 5, 200, 1}, true, 200, 5},
        {"bigint IDENTITY(-7,3)",
         {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xf9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1},
         true, -7, 3},
        {"bigint seed beyond 32 bits",
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, true, 1, 1},
        {"numeric(9,0) IDENTITY(1000,10)",
         {1, 0, 0, 0, 0, 1, 10, 0, 0, 0, 1, 0xe8, 3, 0, 0, 1}, true, 1000, 10},
        {"int without the flag", {5, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 0}, false, 0, 0},
        {"a length of no known layout", {1, 2, 3, 4, 5, 1}, true, 1, 1},
        {"empty", {}, false, 0, 0},
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.what);
        const STColumnIdentity id = DecodeIdentity2000(c.autoval.data(), c.autoval.size());
        EXPECT_EQ(id.bIsIdentity != 0, c.identity);
        EXPECT_EQ(id.nSeed, c.seed);
        EXPECT_EQ(id.nIncrement, c.increment);
    }
}

}  // namespace
