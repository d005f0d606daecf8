// Finding a system table's pages by their headers: the head of the chain, the walk along
// next links, damaged links, and the IAM chain that stands in for a broken chain.
#include <gtest/gtest.h>

#include "CatalogFixtures2000.h"
#include "api/EngineFlags.h"

using namespace fixture2000;

namespace {

constexpr uint32_t kObj = 1;

std::vector<uint32_t> Pages(const CSqlTable& t) { return t.GetPageList().GetPages(); }

std::vector<uint32_t> Chain(const std::u16string& path, uint32_t first) {
    CSqlTable t;
    t.SetId(kObj);
    t.GetPageList().Add(first);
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
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, path), 20u);
    EXPECT_EQ(Chain(path, 20), (std::vector<uint32_t>{20, 12, 5}));
    EXPECT_EQ(LocateFirstPage(page::kDataPage, 98, path), 0u);
    EXPECT_EQ(LocateFirstPage(page::kIamPage, kObj, path), 0u);
}

TEST_F(PageChain2000, BackLinkNotConfirmedByTheEarlierPageStopsTheWalk) {
    CPageFile file(30);
    file.Header(5, page::kDataPage, kObj, 12, 0).Header(12, page::kDataPage, kObj, 0, 7);
    file.Header(8, page::kDataPage, kObj, 40, 0);  // previous page beyond the file
    const std::u16string path = file.Write();
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, path), 5u);
}

TEST_F(PageChain2000, LoopingLinksEnd) {
    // 5 <-> 12 in both directions: the backward walk and the forward walk both circle.
    CPageFile file(30);
    file.Header(5, page::kDataPage, kObj, 12, 12).Header(12, page::kDataPage, kObj, 5, 5);
    const std::u16string path = file.Write();
    const uint32_t head = LocateFirstPage(page::kDataPage, kObj, path);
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
    t.GetPageList().Add(4);
    EXPECT_TRUE(CollectPageChain(&t, path));
    EXPECT_EQ(Pages(t), (std::vector<uint32_t>{4, 6, 9, 0, 15, 16}));
    EXPECT_EQ(t.GetFirstIAMPage(), 11u);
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
    EXPECT_EQ(LocateFirstPage(page::kDataPage, 34, path), 3u);
    EXPECT_EQ(LocateFirstPage(page::kDataPage, 34, path, EPageOwner::kSystemAllocUnit), 8u);
}

TEST_F(PageChain2000, UnreadableFileOrStopFindsNothing) {
    const std::u16string missing = CFileManager().GetWorkFilePath(u"");
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, missing), 0u);
    CSqlTable t;
    t.GetPageList().Add(4);
    EXPECT_FALSE(CollectPageChain(&t, missing));

    CPageFile file(10);
    file.Header(4, page::kDataPage, kObj, 0, 0);
    const std::u16string path = file.Write();
    g_bStopParsing = true;
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, path), 0u);
    EXPECT_FALSE(CollectPageChain(&t, path));
}

TEST_F(PageChain2000, EmptyFileHasNoPages) {
    CPageFile file(0);
    EXPECT_EQ(LocateFirstPage(page::kDataPage, kObj, file.Write()), 0u);
}

}  // namespace
