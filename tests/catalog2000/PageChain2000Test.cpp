// Finding a system table's pages by their headers: the head of the chain, the walk along
// next links, damaged links, and the IAM chain that stands in for a broken chain.
#include <gtest/gtest.h>

#include <fstream>

#include "CatalogFixtures2000.h"
#include "PageIds.h"
#include "api/EngineFlags.h"
#include "pages/HeaderCensus.h"

using namespace fixture2000;
using namespace pageids;

namespace {

constexpr uint32_t kObj = 1;

std::vector<uint32_t> Pages(const CSqlTable& t) { return PageNumbers(t.GetPageList().GetPages()); }

std::vector<uint32_t> Chain(const std::u16string& path, uint32_t first) {
    CSqlTable t;
    t.SetId(kObj);
    t.GetPageList().Add(P(first));
    EXPECT_TRUE(CollectPageChain(&t, path));
    return Pages(t);
}

class PageChain2000 : public ::testing::Test {
protected:
    void SetUp() override { g_bStopParsing = false; }
    void TearDown() override { g_bStopParsing = false; }
};

TEST_F(PageChain2000, LocatorWalksBackToTheHeadOfTheChain) {
    // Chain 20 -> 12 -> 5; page 5 comes first in file order.
    CPageFile file(30);
    file.Header(20, page::kDataPage, kObj, 0, 12).Header(12, page::kDataPage, kObj, 20, 5)
        .Header(5, page::kDataPage, kObj, 12, 0);
    file.Header(3, page::kDataPage, kObj, 0, 0, /*slots*/ 0);  // empty page of the object: passed over
    file.Header(2, page::kDataPage, 99, 0, 0);
    const std::u16string path = file.Write();
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, path).nPage, 20u);
    EXPECT_EQ(Chain(path, 20), (std::vector<uint32_t>{20, 12, 5}));
    EXPECT_EQ(LocateFirstPage(page::kDataPage, 98, path).nPage, 0u);
    EXPECT_EQ(LocateFirstPage(page::kIamPage, kObj, path).nPage, 0u);
}

TEST_F(PageChain2000, BackLinkNotConfirmedByTheEarlierPageStopsTheWalk) {
    CPageFile file(30);
    file.Header(5, page::kDataPage, kObj, 12, 0).Header(12, page::kDataPage, kObj, 0, 7);
    file.Header(8, page::kDataPage, kObj, 40, 0);  // previous page beyond the file
    const std::u16string path = file.Write();
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, path).nPage, 5u);
}

TEST_F(PageChain2000, LoopingLinksEnd) {
    // 5 <-> 12 in both directions: the backward walk and the forward walk both circle.
    CPageFile file(30);
    file.Header(5, page::kDataPage, kObj, 12, 12).Header(12, page::kDataPage, kObj, 5, 5);
    const std::u16string path = file.Write();
    const uint32_t head = LocateFirstPage(page::kDataPage, kObj, path).nPage;
    EXPECT_TRUE(head == 5u || head == 12u);
    const std::vector<uint32_t> pages = Chain(path, 5);
    EXPECT_EQ(pages, (std::vector<uint32_t>{5, 12, 0}));
}

TEST_F(PageChain2000, BrokenChainFallsBackToTheIamChain) {
    // Chain 4 -> 6 -> 9 -> (beyond the file); the object's IAM chain lists 4, 9, 15 and 16.
    CPageFile file(20);
    file.Header(4, page::kDataPage, kObj, 0, 6).Header(6, page::kDataPage, kObj, 4, 9)
        .Header(9, page::kDataPage, kObj, 6, 500).Header(15, page::kDataPage, kObj, 0, 0)
        .Header(16, page::kDataPage, kObj, 0, 0);
    file.Iam(11, kObj, 0, 13, {4, 9}).Iam(13, kObj, 11, 0, {15, 16});
    const std::u16string path = file.Write();
    CSqlTable t;
    t.SetId(kObj);
    t.GetPageList().Add(P(4));
    EXPECT_TRUE(CollectPageChain(&t, path));
    EXPECT_EQ(Pages(t), (std::vector<uint32_t>{4, 6, 9, 0, 15, 16}));
    EXPECT_EQ(t.GetFirstIAMPage(), P(11));
}

TEST_F(PageChain2000, NoFirstPageGoesStraightToTheIamChain) {
    CPageFile file(20);
    file.Iam(11, kObj, 0, 0, {7});
    const std::u16string path = file.Write();
    EXPECT_EQ(Chain(path, 0), (std::vector<uint32_t>{0, 7}));
}

TEST_F(PageChain2000, ChainStepsOntoANonDataPage) {
    CPageFile file(20);
    file.Header(4, page::kDataPage, kObj, 0, 6).Header(6, page::kIamPage, kObj, 4, 0);
    const std::u16string path = file.Write();
    EXPECT_EQ(Chain(path, 4), (std::vector<uint32_t>{4, 0}));
}

TEST_F(PageChain2000, SystemAllocationUnitsSkipUserPagesWithTheSameSmallId) {
    CPageFile file(20);
    file.Header(3, page::kDataPage, 34, 0, 0).Header(8, page::kDataPage, 34, 0, 0);
    StoreU16(file.Page(3) + page::kIndexId2005Hi, 256);  // a user table's allocation unit
    StoreU16(file.Page(8) + page::kIndexId2005Hi, 1);
    const std::u16string path = file.Write();
    EXPECT_EQ(LocateFirstPage(page::kDataPage, 34, path).nPage, 3u);
    EXPECT_EQ(LocateFirstPage(page::kDataPage, 34, path, EPageOwner::kSystemAllocUnit).nPage, 8u);
}

TEST_F(PageChain2000, UnreadableFileOrStopFindsNothing) {
    const std::u16string missing = CFileManager().GetWorkFilePath(u"");
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, missing).nPage, 0u);
    CSqlTable t;
    t.GetPageList().Add(P(4));
    EXPECT_FALSE(CollectPageChain(&t, missing));

    CPageFile file(10);
    file.Header(4, page::kDataPage, kObj, 0, 0);
    const std::u16string path = file.Write();
    g_bStopParsing = true;
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, path).nPage, 0u);
    EXPECT_FALSE(CollectPageChain(&t, path));
}

TEST_F(PageChain2000, EmptyFileHasNoPages) {
    CPageFile file(0);
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, file.Write()).nPage, 0u);
}

}  // namespace

// A recovery takes the page headers in one pass and finds pages there: what it finds is what
// the scan finds, for pages passed over (no slots, another owner, a user allocation unit), a
// chain whose head lies behind a later page, and a last page the file cuts short.
TEST_F(PageChain2000, OnePassOverTheHeadersFindsWhatTheScanFinds) {
    CPageFile file(40);
    file.Header(20, page::kDataPage, kObj, 12, 0).Header(12, page::kDataPage, kObj, 5, 20);
    file.Header(5, page::kDataPage, kObj, 0, 12).Header(3, page::kDataPage, kObj, 0, 0, /*slots*/ 0);
    file.Header(9, page::kDataPage, 34, 0, 0).Header(11, page::kDataPage, 34, 0, 0);
    StoreU16(file.Page(9) + page::kIndexId2005Hi, 256);
    StoreU16(file.Page(11) + page::kIndexId2005Hi, 1);
    file.Iam(30, kObj, 0, 0, {5, 12});
    const std::u16string path = file.Write();
    {
        // 100 bytes of a page more: its header word, slot count and object id are there.
        std::vector<uint8_t> cut(100, 0);
        StoreU16(cut.data() + page::kHeaderWord, page::kDataPage);
        StoreU16(cut.data() + page::kSlotCount, 1);
        StoreU32(cut.data() + page::kObjectId, 77);
        std::ofstream out(ferrox::Utf16ToUtf8(path), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    }
    struct STQuery {
        uint16_t nHeaderWord;
        uint32_t nObjectId;
        EPageOwner owner;
    };
    const STQuery queries[] = {{page::kDataPage, kObj, EPageOwner::kObjectId},
                               {page::kIamPage, kObj, EPageOwner::kObjectId},
                               {page::kDataPage, 34, EPageOwner::kObjectId},
                               {page::kDataPage, 34, EPageOwner::kSystemAllocUnit},
                               {page::kDataPage, 77, EPageOwner::kObjectId},
                               {page::kDataPage, 98, EPageOwner::kObjectId}};
    std::vector<uint32_t> scanned;
    for (const STQuery& q : queries) scanned.push_back(LocateFirstPage(q.nHeaderWord, q.nObjectId, path, q.owner).nPage);
    EXPECT_EQ(scanned, (std::vector<uint32_t>{5, 30, 9, 11, 40, 0}));
    EXPECT_EQ(CHeaderCensus::Find(path), nullptr);
    {
        const CHeaderCensus::CScope scope(path);
        std::vector<uint32_t> counted;
        for (const STQuery& q : queries) counted.push_back(LocateFirstPage(q.nHeaderWord, q.nObjectId, path, q.owner).nPage);
        EXPECT_EQ(counted, scanned);
        const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(path);
        ASSERT_NE(census, nullptr);
        EXPECT_EQ(census->GetPageCount(), 41u);
        EXPECT_EQ(census->At(P(40)).nObjectId, 77u);
        EXPECT_EQ(census->At(P(40)).nIndexId2005Hi, 0u);
        EXPECT_EQ(CHeaderCensus::Find(path + u"x"), nullptr);
    }
    EXPECT_EQ(CHeaderCensus::Find(path), nullptr);
    // A stop before the pass: no census, and nothing found, as the scan finds nothing.
    const CHeaderCensus::CScope scope(path);
    g_bStopParsing = true;
    EXPECT_EQ(CHeaderCensus::Find(path), nullptr);
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, path).nPage, 0u);
}
