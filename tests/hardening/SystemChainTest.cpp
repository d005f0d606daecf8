// A system table whose page chain breaks at a lost page still gives the rows of its other
// pages: those the chain no longer reaches come from its IAM chain, or where that is lost as
// well, from the pages whose headers name the table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HardeningSupport.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace testdb;

namespace {

// A 2005 database of so many views that sysschobjs spans several pages; built.
std::unique_ptr<CTestDatabase> ManyViews(int views) {
    auto db = std::make_unique<CTestDatabase>(k2005);
    db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    for (int i = 0; i < views; ++i)
        db->AddView("V_" + std::to_string(i), "CREATE VIEW V_" + std::to_string(i) + " AS SELECT " + std::to_string(i));
    db->Build();
    return db;
}

uint32_t SlotsOf(CTestDatabase& db, uint32_t page) {
    const std::vector<uint8_t> image = db.Image();
    return ferrox::LoadU16(image.data() + size_t(page) * 8192 + ferrox::page::kSlotCount);
}

// The views the recovery of the written file gives.
int RecoveredViews(CTestDatabase& db, const CScratchFile& file) {
    EXPECT_TRUE(db.Write(file.Path()));
    CSqlDataContainer container;
    container.m_strFilePath = file.Path16();
    CInterface2K::SetFileVersion(true);
    EXPECT_TRUE(CInterface2K().ParseFile(&container));
    int views = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) views += o->GetObjType() == u"V ";
    return views;
}

}  // namespace

TEST(SystemChain, ABrokenChainWithoutItsIamPageKeepsTheRowsOfTheOtherPages) {
    CScratchFile file("system_chain.mdf");
    constexpr int kViews = 400;
    auto db = ManyViews(kViews);
    const std::vector<uint32_t> pages = db->GetSystemPages(testdb::kSysSchObjsId);
    ASSERT_GE(pages.size(), 3u);
    const uint32_t lostRows = SlotsOf(*db, pages[1]);
    db->Damage().ZeroPage(pages[1]);
    // The table's IAM page: its header names the table's system allocation unit.
    const std::vector<uint8_t> image = db->Image();
    size_t iams = 0;
    for (size_t p = 0; (p + 1) * 8192 <= image.size(); ++p) {
        const uint8_t* page = image.data() + p * 8192;
        if (ferrox::LoadU16(page) == ferrox::page::kIamPage && ferrox::LoadU16(page + 6) < 256 &&
            ferrox::LoadU32(page + 24) == testdb::kSysSchObjsId) {
            db->Damage().ZeroPage(static_cast<uint32_t>(p));
            ++iams;
        }
    }
    ASSERT_GT(iams, 0u);
    const int views = RecoveredViews(*db, file);
    EXPECT_GE(views, kViews - static_cast<int>(lostRows));
    EXPECT_LT(views, kViews);
}

// The first page a search by header meets may lie after the lost page in chain order: its
// previous link names that page. The chain before the lost page (here the chain's head) is
// taken from the IAM chain, not given up as if the chain began there.
TEST(SystemChain, AChainWhoseHeadNamesALostPageKeepsThePagesBeforeIt) {
    CScratchFile file("system_chain_head.mdf");
    constexpr int kViews = 900;
    auto db = ManyViews(kViews);
    const std::vector<uint32_t> p = db->GetSystemPages(testdb::kSysSchObjsId);
    ASSERT_GE(p.size(), 4u);
    const uint32_t lostRows = SlotsOf(*db, p[3]);
    // The chain runs p2, p3, p0, p1 (then on to p4 ...) and p3 is lost.
    db->Damage().SetPrev(p[2], 0).SetNext(p[2], p[3]).SetPrev(p[0], p[3]);
    if (p.size() > 4)
        db->Damage().SetNext(p[1], p[4]).SetPrev(p[4], p[1]);
    else
        db->Damage().SetNext(p[1], 0);
    db->Damage().ZeroPage(p[3]);
    EXPECT_EQ(RecoveredViews(*db, file), kViews - static_cast<int>(lostRows));
}
