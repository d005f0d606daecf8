// The page layer checked against the engine's own readers: what the writer lays down must
// come back through the page reader and the format header unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "PageIds.h"
#include "TestLob.h"
#include "TestPage.h"
#include "TestRecord.h"
#include "TestSystemPages.h"
#include "TestTypes.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/TornBits.h"
#include "platform/TextCodec.h"

using namespace testdb;
using namespace pageids;
using namespace ferrox;

namespace {

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / ("tarnwick_writer_" + std::to_string(::getpid()) + "_" + name)).string();
}

// A page whose sector ends hold every two-bit combination, so a wrong shift or a skipped
// sector in the torn-bit encoding shows up.
CTestPage PageWithBusySectorEnds(uint32_t number) {
    CTestPage p(page::kDataPage, number);
    p.SetObjectId(77);
    for (uint32_t k = 0; k < page::kSectorCount; ++k)
        p.GetData()[page::kSectorSize * (k + 1) - 1] = static_cast<uint8_t>(0xA0 | (k & 3));
    return p;
}

}  // namespace

TEST(WriterPage, TornPageIsRestoredByFileReader) {
    for (uint8_t pattern : {uint8_t(1), uint8_t(2)}) {
        CTestPage p = PageWithBusySectorEnds(3);
        p.SetTorn(true, pattern);
        const auto image = p.Image();
        EXPECT_TRUE(HasTornBits(image.data()));
        // On disk the sector ends carry the pattern, like a real page flagged 0x0100.
        for (uint32_t k = 1; k < page::kSectorCount; ++k)
            EXPECT_EQ(image[page::kSectorSize * (k + 1) - 1] & 3, pattern);

        const std::string path = TempPath("torn.mdf");
        ASSERT_TRUE(WritePageFile(path, {p}));
        ferrox::CPageReader file;
        ASSERT_TRUE(file.Open(Utf8ToUtf16(path)));
        uint8_t back[page::kPageSize];
        ASSERT_TRUE(file.ReadPage(P(3), back));
        // Everything except the header's flag byte and torn-bits word is the original page.
        for (uint32_t i = 0; i < page::kPageSize; ++i) {
            if (i == page::kFlagBitsHigh || (i >= page::kTornBits && i < page::kTornBits + 4)) continue;
            ASSERT_EQ(back[i], p.GetData()[i]) << "byte " << i;
        }
        std::remove(path.c_str());
    }
}

TEST(WriterPage, SlotArrayAndHeaderFields) {
    CTestPage p(page::kDataPage, 42);
    p.SetObjectId(1977058079).SetPrev(41).SetNext(43);
    STRecordPlan rec;
    AppendU32(rec.fixed, 7);
    rec.nColumnCount = 2;
    rec.nulls = {false, true};
    rec.vars = {{Bytes{'a', 'b', 'c'}, false}};
    const Bytes bytes = BuildRecord(rec);
    EXPECT_EQ(p.AddRecord(bytes), 0);
    EXPECT_EQ(p.AddRecord(BuildGhostRecord(rec)), 1);
    EXPECT_EQ(p.AddRecord(BuildForwardingStub({500, 1, 3})), 2);

    const uint8_t* d = p.GetData();
    EXPECT_EQ(LoadU16(d + page::kHeaderWord), page::kDataPage);
    EXPECT_EQ(LoadU32(d + page::kThisPage), 42u);
    EXPECT_EQ(LoadU32(d + page::kPrevPage), 41u);
    EXPECT_EQ(LoadU32(d + page::kNextPage), 43u);
    EXPECT_EQ(LoadU16(d + page::kSlotCount), 3);
    EXPECT_EQ(LoadU16(d + page::SlotEntryPos(0)), page::kHeaderSize);

    // status 0x30, F = 8, N = 2, bitmap 0x02, V = 1, end offset = the record length 18.
    const Bytes expected = {0x30, 0x00, 0x08, 0x00, 7, 0, 0, 0, 0x02, 0x00, 0x02, 0x01, 0x00, 0x12, 0x00, 'a', 'b', 'c'};
    EXPECT_EQ(bytes, expected);
    const uint8_t* ghost = d + p.GetSlotOffset(1);
    EXPECT_EQ(LoadU16(ghost), 0x003C);
    const uint8_t* stub = d + p.GetSlotOffset(2);
    EXPECT_EQ(record::RecordType(stub[0]), record::kForwardingStub);
    EXPECT_EQ(LoadU32(stub + 1), 500u);
    EXPECT_EQ(p.GetSlotOffset(2) + record::kForwardingStubSize, LoadU16(d + page::kFreeData));
}

TEST(WriterPage, RecordDoesNotFitFullPage) {
    CTestPage p;
    const Bytes big(4000, 0x11);
    EXPECT_EQ(p.AddRecord(big), 0);
    EXPECT_EQ(p.AddRecord(big), 1);
    EXPECT_EQ(p.AddRecord(big), -1);
    EXPECT_EQ(p.GetSlotCount(), 2);
}

TEST(WriterPage, IamPageShape) {
    STIamPlan layout;
    layout.nPageNumber = 87;
    layout.nObjectId = 1977058079;
    layout.nIndexId = 1;
    layout.singlePages = {88, 197};
    layout.extents = {19};  // bit 3 of byte 2: pages 152..159
    const CTestPage p = BuildIamPage(layout);
    const uint8_t* d = p.GetData();
    EXPECT_EQ(LoadU16(d + page::kHeaderWord), page::kIamPage);
    const uint16_t h = p.GetSlotOffset(0), b = p.GetSlotOffset(1);
    EXPECT_EQ(h, 96);
    EXPECT_EQ(b, 190);  // the real page's bitmap record follows the 94-byte header record
    EXPECT_EQ(LoadU32(d + h + iam::kSinglePages), 88u);
    EXPECT_EQ(LoadU32(d + h + iam::kSinglePages + 6), 197u);
    EXPECT_EQ(LoadU16(d + b + iam::kBitmapBound), 7992);
    EXPECT_EQ(d[b + iam::kBitmapData + 2], 0x08);
}

TEST(WriterPage, LongValueFragments) {
    const Bytes data = {'h', 'i'};
    const Bytes small = BuildSmallRoot(9, data);
    EXPECT_EQ(LoadU16(small.data() + lob::kFragmentType), lob::kSmallRoot);
    EXPECT_EQ(LoadU16(small.data() + lob::kSmallRootLength), 2);
    EXPECT_EQ(small.size(), lob::kSmallRootData + 2);
    EXPECT_EQ(small[lob::kSmallRootData + 1], 'i');

    const Bytes frag = BuildDataFragment(9, data);
    EXPECT_EQ(LoadU16(frag.data() + lob::kLength), lob::kDataFragmentData + 2);

    const Bytes root = BuildLargeRoot(9, {{643, 156, 3}});
    EXPECT_EQ(root.size(), 84u);  // the size of every large root on the real pages
    EXPECT_EQ(LoadU16(root.data() + lob::kLinkCount), 1);
    EXPECT_EQ(LoadU32(root.data() + lob::kLargeRootLinks + record::kOffRowLinkPage), 156u);
    EXPECT_EQ(LoadU16(root.data() + lob::kLargeRootLinks + record::kOffRowLinkSlot), 3);

    const Bytes node = BuildInternalNode(9, {{8080, 140, 0}, {16160, 141, 0}});
    EXPECT_EQ(LoadU16(node.data() + lob::kFragmentType), lob::kInternalNode);
    EXPECT_EQ(LoadU32(node.data() + lob::kInternalLinks + lob::kInternalLinkSize + record::kTextPointerPage), 141u);
}

TEST(WriterPage, BootPageVersion) {
    const CTestPage boot = BuildBootPage(kDbiVersion2000, kDbiVersion2000, u"pubs");
    const uint8_t* rec = boot.GetData() + boot.GetSlotOffset(0);
    EXPECT_EQ(LoadU16(rec + page::kBootDbiVersion), 539);
    EXPECT_EQ(boot.GetPageNumber(), page::kBootPageNumber);
}

namespace {

// The writer's exact numbers at the ends of their ranges: the smallest money value is exact,
// and text beyond 64 bits is refused instead of wrapping into some other value.
TEST(WriterValues, ExactNumbersAtTheirLimits) {
    struct STCase {
        const char* pszType;
        STTestType type;
        const char* pszText;
        bool bOk;
        Bytes expected;  // checked when bOk
    };
    const STCase cases[] = {
        {"money min", kMoney, "-922337203685477.5808", true, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"money max", kMoney, "922337203685477.5807", true,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"money beyond", kMoney, "922337203685477.5808", false, {}},
        {"money far beyond", kMoney, "99999999999999999999999", false, {}},
        {"decimal negative", Decimal(10, 2), "-12.34", true, {0, 0xD2, 0x04, 0, 0, 0, 0, 0, 0}},
        {"decimal beyond 64 bits", Decimal(38, 0), "99999999999999999999999", true,
         {0x01, 0xFF, 0xFF, 0x7F, 0xF6, 0x4A, 0xE1, 0xC7, 0x02, 0x2D, 0x15, 0, 0, 0, 0, 0, 0}},
        {"decimal beyond 128 bits", Decimal(38, 0), "9999999999999999999999999999999999999999", false, {}},
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.pszType);
        bool ok = true;
        const Bytes got = EncodeValue(c.type, CTestValue(std::string(c.pszText)), &ok);
        EXPECT_EQ(ok, c.bOk);
        if (c.bOk) EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
