// The writer's record and page shapes against a file written by a real SQL Server 2000:
// every catalog row of the 539 pubs file is rebuilt from its own values through the writer's
// layouts and must come out byte for byte; its IAM pages likewise.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "PageIds.h"
#include "TestCatalog2000.h"
#include "TestRecord.h"
#include "TestSystemPages.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "platform/TextCodec.h"

using namespace testdb;
using namespace pageids;
using namespace ferrox;

namespace {

const std::filesystem::path kPubs =
    std::filesystem::path(TARNWICK_REALDATA_DIR) / "539__ahaoouba__sqldata__pubs.mdf";

// One record of a real page taken apart with the format header's offsets.
struct STRealRecord {
    Bytes bytes;
    uint16_t nFixedEnd = 0, nColumns = 0, nVars = 0;
    std::vector<bool> nulls;
    std::vector<STVarValue> vars;
};

bool ParseReal(const uint8_t* page, uint16_t offset, STRealRecord& r) {
    const uint8_t* rec = page + offset;
    if (rec[record::kStatusA] != (record::kHasNullBitmap | record::kHasVariableColumns)) return false;
    r.nFixedEnd = LoadU16(rec + record::kFixedEnd);
    r.nColumns = LoadU16(rec + r.nFixedEnd);
    const uint32_t bitmap = (r.nColumns + 7u) / 8u;
    for (uint32_t c = 0; c < r.nColumns; ++c) r.nulls.push_back(rec[r.nFixedEnd + 2 + c / 8] >> (c % 8) & 1);
    const uint32_t varCountAt = r.nFixedEnd + 2 + bitmap;
    r.nVars = LoadU16(rec + varCountAt);
    uint32_t start = varCountAt + 2 + 2u * r.nVars;
    for (uint32_t k = 0; k < r.nVars; ++k) {
        const uint16_t end = LoadU16(rec + varCountAt + 2 + 2 * k);
        const uint32_t e = end & record::kOffsetMask;
        if (e < start || offset + e > page::kPageSize) return false;
        r.vars.push_back({Bytes(rec + start, rec + e), (end & record::kComplexColumn) != 0});
        start = e;
    }
    r.bytes.assign(rec, rec + start);
    return true;
}

// The writer's rebuild of a real record: fixed columns copied at the layout's offsets, variable
// columns in layout order, NULL flags as found.
Bytes Rebuild(const std::vector<STSysColumn>& layout, const STRealRecord& real) {
    CSysRecord r(layout, real.nColumns);
    for (size_t i = 0; i < layout.size(); ++i) {
        const STSysColumn& c = layout[i];
        if (i < real.nulls.size() && real.nulls[i]) {
            r.SetNull(static_cast<uint16_t>(i + 1));
            continue;
        }
        if (c.nXOffset > 0) {
            r.SetBytes(c.pszName, Bytes(real.bytes.begin() + c.nXOffset, real.bytes.begin() + c.nXOffset + c.nLength));
        } else {
            const size_t k = static_cast<size_t>(-c.nXOffset) - 1;
            if (k < real.vars.size()) r.SetBytes(c.pszName, real.vars[k].bytes, real.vars[k].bComplex);
        }
    }
    for (uint16_t c = static_cast<uint16_t>(layout.size() + 1); c <= real.nColumns; ++c)
        if (real.nulls[c - 1]) r.SetNull(c);
    return r.Build();
}

// "" when equal, else where and how two byte strings first differ.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + (i < a.size() && i < b.size() ? ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]) : "");
}

class WriterRealShape : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kPubs)) GTEST_SKIP() << "real data not found at " << kPubs;
        ASSERT_TRUE(m_file.Open(Utf8ToUtf16(kPubs.string())));
    }
    ferrox::CPageReader m_file;
};

}  // namespace

TEST_F(WriterRealShape, CatalogRowsRebuildByteForByte) {
    struct STCase {
        uint32_t nObjectId;
        const std::vector<STSysColumn>& layout;
        size_t nMinRows;
    };
    const STCase cases[] = {{kSysObjectsId, SysObjectsLayout(), 60}, {kSysColumnsId, SysColumnsLayout(), 300},
                            {kSysIndexesId, SysIndexesLayout(), 30}, {kSysCommentsId, SysCommentsLayout(), 100}};
    // Writer-made fixed-part lengths must equal the real ones: F = 42, 46, 82, 14.
    const std::map<uint32_t, uint16_t> fixedEnds = {{1, 42}, {3, 46}, {2, 82}, {6, 14}};
    uint8_t page[page::kPageSize];
    for (const STCase& c : cases) {
        size_t rows = 0;
        for (uint32_t p = 0; p < m_file.GetPageCount(); ++p) {
            ASSERT_TRUE(m_file.ReadPage(P(p), page));
            if (LoadU16(page + page::kHeaderWord) != page::kDataPage || LoadU32(page + page::kObjectId) != c.nObjectId)
                continue;
            for (uint16_t s = 0; s < LoadU16(page + page::kSlotCount); ++s) {
                STRealRecord real;
                if (!ParseReal(page, LoadU16(page + page::SlotEntryPos(s)), real)) continue;
                EXPECT_EQ(real.nFixedEnd, fixedEnds.at(c.nObjectId));
                EXPECT_EQ(FirstDifference(Rebuild(c.layout, real), real.bytes), "") << "object " << c.nObjectId << " page " << p << " slot " << s;
                ++rows;
            }
        }
        EXPECT_GE(rows, c.nMinRows) << "object " << c.nObjectId;
    }
}

TEST_F(WriterRealShape, IamPagesRebuild) {
    uint8_t page[page::kPageSize];
    size_t checked = 0;
    for (uint32_t p = 0; p < m_file.GetPageCount(); ++p) {
        ASSERT_TRUE(m_file.ReadPage(P(p), page));
        if (LoadU16(page + page::kHeaderWord) != page::kIamPage) continue;
        const uint16_t h = LoadU16(page + page::SlotEntryPos(0)), b = LoadU16(page + page::SlotEntryPos(1));
        STIamPlan layout;
        layout.nPageNumber = p;
        layout.nStartPage = LoadU32(page + h + iam::kStartPage);
        for (uint32_t j = 0; j < iam::kSinglePageCount; ++j)
            layout.singlePages.push_back(LoadU32(page + h + iam::kSinglePages + page::kPagePointerSize * j));
        layout.nBitmapBound = LoadU16(page + b + iam::kBitmapBound);
        for (uint32_t i = 0; i + iam::kBitmapData < layout.nBitmapBound; ++i)
            for (int bit = 0; bit < 8; ++bit)
                if (page[b + iam::kBitmapData + i] >> bit & 1) layout.extents.push_back(i * 8 + bit);
        const CTestPage made = BuildIamPage(layout);
        const uint16_t mb = made.GetSlotOffset(1);
        EXPECT_EQ(made.GetSlotOffset(0), h);
        // The bitmap record follows the 94-byte header record directly on the pages of user
        // tables (190) and after two more bytes on some system tables' pages (192).
        EXPECT_TRUE(b == mb || b == mb + 2) << "page " << p << " bitmap at " << b;
        // The bitmap record and the header record's pointers are the real bytes.
        EXPECT_EQ(Bytes(made.GetData() + mb, made.GetData() + mb + layout.nBitmapBound),
                  Bytes(page + b, page + b + layout.nBitmapBound)) << "page " << p;
        EXPECT_EQ(Bytes(made.GetData() + h + iam::kStartPage, made.GetData() + h + iam::kHeaderRecordSize),
                  Bytes(page + h + iam::kStartPage, page + h + iam::kHeaderRecordSize)) << "page " << p;
        ++checked;
    }
    EXPECT_GE(checked, 40u);
}

TEST_F(WriterRealShape, BootPageVersionField) {
    uint8_t page[page::kPageSize];
    ASSERT_TRUE(m_file.ReadPage(P(page::kBootPageNumber), page));
    const CTestPage made = BuildBootPage(kDbiVersion2000, kDbiVersion2000, u"pubs");
    const uint8_t* real = page + LoadU16(page + page::SlotEntryPos(0));
    const uint8_t* mine = made.GetData() + made.GetSlotOffset(0);
    EXPECT_EQ(LoadU16(page + page::kHeaderWord), made.GetHeaderWord());
    EXPECT_EQ(Bytes(real, real + page::kBootDbiCreateVersion + 2), Bytes(mine, mine + page::kBootDbiCreateVersion + 2));
    EXPECT_EQ(Bytes(real + page::kBootDbiName, real + page::kBootDbiName + 8),
              Bytes(mine + page::kBootDbiName, mine + page::kBootDbiName + 8));
}
