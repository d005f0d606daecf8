// The real files of 2008 and later (../shared/realdata): the 852 file keeps three system tables
// of the columnstore catalog PAGE-compressed (with no rows), which stay system tables, and no
// real file has a compressed user table (none comes back as one, none is lost as one).
#include <gtest/gtest.h>

#include <set>

#include "RealData.h"
#include "catalog/SqlTable.h"

namespace {

TEST(RealCompressedTables, SystemTablesKeepTheirCompressionAndUserTablesHaveNone) {
    const auto files = realdata::Files(655);
    if (files.empty()) GTEST_SKIP() << "the real database files of ../shared/realdata are not present";
    bool saw852 = false;
    for (const auto& mdf : files) {
        SCOPED_TRACE(mdf.filename().string());
        const auto container = realdata::Recover(mdf);
        std::set<uint32_t> compressedSystem;
        for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            const auto* t = dynamic_cast<const CSqlTable*>(o);
            if (!t) continue;
            if (t->GetObjType() == u"U ") {
                EXPECT_FALSE(t->IsCompressed()) << ferrox::Utf16ToUtf8(t->GetName());
                EXPECT_EQ(t->GetUnreadableValues(), 0u);
            } else if (t->IsCompressed()) {
                EXPECT_EQ(t->GetCompression(), CSqlTable::kPageCompression);
                EXPECT_EQ(t->GetCatalogRecords(), 0u);
                compressedSystem.insert(t->GetId());
            }
        }
        if (realdata::VersionOf(mdf) == 852) {
            saw852 = true;
            // syscsrowgroups, syscscolsegments, syscsdictionaries.
            EXPECT_EQ(compressedSystem, (std::set<uint32_t>{35, 62, 63}));
        } else {
            EXPECT_TRUE(compressedSystem.empty());
        }
    }
    EXPECT_TRUE(saw852);
}

}  // namespace
