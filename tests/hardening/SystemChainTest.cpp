// A system table whose page chain breaks at a lost page and whose IAM page is lost as well
// still gives the rows of its other pages: they are found by their headers.
#include <gtest/gtest.h>

#include <string>

#include "HardeningSupport.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace testdb;

TEST(SystemChain, ABrokenChainWithoutItsIamPageKeepsTheRowsOfTheOtherPages) {
    CScratchFile file("system_chain.mdf");
    CTestDatabase db(k2005);
    db.SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    constexpr int kViews = 400;
    for (int i = 0; i < kViews; ++i)
        db.AddView("V_" + std::to_string(i), "CREATE VIEW V_" + std::to_string(i) + " AS SELECT " + std::to_string(i));
    db.Build();
    const std::vector<uint32_t> pages = db.GetSystemPages(testdb::kSysSchObjsId);
    ASSERT_GE(pages.size(), 3u);
    std::vector<uint8_t> image = db.Image();
    const uint32_t lostRows = ferrox::LoadU16(image.data() + size_t(pages[1]) * 8192 + ferrox::page::kSlotCount);
    db.Damage().ZeroPage(pages[1]);
    // The table's IAM page: its header names the table's system allocation unit.
    size_t iams = 0;
    for (size_t p = 0; (p + 1) * 8192 <= image.size(); ++p) {
        const uint8_t* page = image.data() + p * 8192;
        if (ferrox::LoadU16(page) == ferrox::page::kIamPage && ferrox::LoadU16(page + 6) < 256 &&
            ferrox::LoadU32(page + 24) == testdb::kSysSchObjsId) {
            db.Damage().ZeroPage(static_cast<uint32_t>(p));
            ++iams;
        }
    }
    ASSERT_GT(iams, 0u);
    ASSERT_TRUE(db.Write(file.Path()));

    CSqlDataContainer container;
    container.m_strFilePath = file.Path16();
    CInterface2K::SetFileVersion(true);
    ASSERT_TRUE(CInterface2K().ParseFile(&container));
    int views = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) views += o->GetObjType() == u"V ";
    EXPECT_GE(views, kViews - static_cast<int>(lostRows));
    EXPECT_LT(views, kViews);
}

// The first page of a system table's chain lost: the walk back to the head stops at the page
// after it, whose previous link still names it. The pages before are found by their headers,
// and the lost page is named under the table, so the objects it held are no silent loss.
TEST(SystemChain, AChainThatLostItsFirstPageNamesTheLossAndKeepsTheOtherRows) {
    CScratchFile file("system_chain_head.mdf");
    CTestDatabase db(k2005);
    db.SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    constexpr int kViews = 400;
    for (int i = 0; i < kViews; ++i)
        db.AddView("V_" + std::to_string(i), "CREATE VIEW V_" + std::to_string(i) + " AS SELECT " + std::to_string(i));
    db.Build();
    const std::vector<uint32_t> pages = db.GetSystemPages(testdb::kSysSchObjsId);
    ASSERT_GE(pages.size(), 3u);
    const std::vector<uint8_t> image = db.Image();
    const uint32_t lostRows = ferrox::LoadU16(image.data() + size_t(pages[0]) * 8192 + ferrox::page::kSlotCount);
    db.Damage().ZeroPage(pages[0]);
    ASSERT_TRUE(db.Write(file.Path()));

    CSqlDataContainer container;
    container.m_strFilePath = file.Path16();
    CInterface2K::SetFileVersion(true);
    ASSERT_TRUE(CInterface2K().ParseFile(&container));
    int views = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) views += o->GetObjType() == u"V ";
    EXPECT_GE(views, kViews - static_cast<int>(lostRows));
    EXPECT_LT(views, kViews);
    bool named = false;
    for (const STCatalogTableDamage& d : container.m_catalogDamage)
        named = named || (d.strName == "sysschobjs" && d.nPagesNotData > 0);
    EXPECT_TRUE(named);
}
