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

// Seed and increment come back as the exact digits of the column's type, never narrowed: a
// bigint beyond 32 bits and a numeric(38,0) of 38 digits included. A decimal value is its
// storage length, precision, scale, sign and 16 bytes of magnitude; read as a bare int, the
// first value of numeric(38,0) IDENTITY(1,1) was -16842790.
TEST(ColumnIdentity2000, AutovalLayouts) {
    constexpr STIdentityType kUnknown{};
    constexpr STIdentityType kNumeric9{108, 9, 0}, kNumeric18{108, 18, 0}, kNumeric38{108, 38, 0}, kDecimal10{106, 10, 0};
    struct STCase {
        const char* what;
        std::vector<uint8_t> autoval;
        STIdentityType type;
        bool identity;
        std::u16string seed;
        std::u16string increment;
        bool lost;
    };
    const STCase cases[] = {
        {"int IDENTITY(100,1)", {5, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 1}, {56, 10, 0}, true, u"100", u"1", false},
        {"smallint IDENTITY(1,1) as the server writes it", {0x0e, 0, 1, 0, 1, 0, 0x82}, kUnknown, true, u"1", u"1", false},
        {"smallint with a negative increment", {0, 0, 0xfe, 0xff, 10, 0, 1}, kUnknown, true, u"10", u"-2", false},
        {"tinyint seeds are unsigned", {0, 5, 200, 1}, kUnknown, true, u"200", u"5", false},
        {"bigint IDENTITY(-7,3)",
         {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xf9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1}, kUnknown,
         true, u"-7", u"3", false},
        {"bigint seed beyond 32 bits",
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, kUnknown, true, u"4294967296", u"1",
         false},
        {"numeric(38,0) IDENTITY(1,1)",
         {17, 38, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 38, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 17, 38, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         kNumeric38, true, u"1", u"1", false},
        {"numeric(38,0) of 38 digits, increment -1",
         {17, 38, 0, 1, 255, 255, 255, 255, 63, 34, 138, 9, 122, 196, 134, 90, 168, 76, 59, 75, 17, 38, 0, 0, 1, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 38, 0, 1, 255, 255, 255, 255, 63, 34, 138, 9, 122, 196, 134, 90, 168,
          76, 59, 75, 1},
         kNumeric38, true, u"99999999999999999999999999999999999999", u"-1", false},
        {"numeric(18,0) IDENTITY(100000000000,7)",
         {9, 18, 0, 1, 14, 232, 118, 72, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 18, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 9, 18, 0, 1, 0, 232, 118, 72, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         kNumeric18, true, u"100000000000", u"7", false},
        {"decimal(10,0) IDENTITY(-5,-1)",
         {9, 10, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 9, 10, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         kDecimal10, true, u"-5", u"-1", false},
        {"numeric(38,0) without the leading byte",
         {38, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 38, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 38, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         kNumeric38, true, u"1", u"1", false},
        {"numeric(9,0) IDENTITY(1000,10) as the column stores values",
         {1, 0, 0, 0, 0, 1, 10, 0, 0, 0, 1, 0xe8, 3, 0, 0, 1}, kNumeric9, true, u"1000", u"10", false},
        {"a decimal value of another precision than the column's",
         {9, 10, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 9, 10, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         kNumeric38, true, u"1", u"1", true},
        {"int without the flag", {5, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0, 0}, kUnknown, false, u"", u"", false},
        {"a length of no known layout", {1, 2, 3, 4, 5, 1}, kUnknown, true, u"1", u"1", true},
        {"empty", {}, kUnknown, false, u"", u"", false},
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.what);
        const STColumnIdentity id = DecodeIdentity2000(c.autoval.data(), c.autoval.size(), c.type);
        EXPECT_EQ(id.bIsIdentity != 0, c.identity);
        EXPECT_EQ(ferrox::Utf16ToUtf8(id.strSeed), ferrox::Utf16ToUtf8(c.seed));
        EXPECT_EQ(ferrox::Utf16ToUtf8(id.strIncrement), ferrox::Utf16ToUtf8(c.increment));
        EXPECT_EQ(id.bValuesLost, c.lost);
    }
}

}  // namespace
