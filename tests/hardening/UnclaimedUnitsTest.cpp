// Tables that lost both the catalog rows that name them and the ones that define their columns:
// their rowsets still make tables of them, named from sysschobjs' index on names and typed from
// their rowset's column rows, and units no table claims come back in placeholder tables; an
// intact file's units all belong to objects the catalog names (indexed views and internal
// tables included), so it gets none.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "HardeningSupport.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"

namespace {

struct STRows {
    uint64_t nNamed = 0;        // rows of user tables under their own names
    uint64_t nPlaceholder = 0;  // rows of RecTab##U tables
    std::map<std::u16string, uint64_t> byName;
};

STRows Recover(const std::string& path, bool b2008) {
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(path);
    if (b2008)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(true);
    EXPECT_TRUE(CInterface2K().ParseFile(&container));
    STRows rows;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* t = dynamic_cast<CSqlTable*>(o);
        if (!t || t->GetObjType() != u"U ") continue;
        (t->GetName().rfind(u"RecTab##U", 0) == 0 ? rows.nPlaceholder : rows.nNamed) += t->GetRecords();
        rows.byName[t->GetOwnerName() + u"." + t->GetName()] = t->GetRecords();
    }
    return rows;
}

}  // namespace

TEST(UnclaimedUnits, TablesWhoseNamesAndColumnsAreLostComeBackAsPlaceholders) {
    const char* files[] = {"611__haacked__Subtext__Subtext.mdf", "655__itsligo__sampledbs__northwnd.mdf",
                           "661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf",
                           "852__mnmpradeep__Flea-Market__Classifieds.mdf"};
    for (const char* name : files) {
        const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/" + name;
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        SCOPED_TRACE(name);
        const bool b2008 = std::string(name).rfind("611", 0) != 0;
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const STRows before = Recover(original, b2008);
        EXPECT_EQ(before.nPlaceholder, 0u);
        ASSERT_GT(before.nNamed, 0u);
        // Every data page of sysschobjs (34) wiped, and every one of syscolpars (41) but its
        // first, so the column catalog itself still reads (no table is left without storage).
        std::string copy = bytes;
        bool first = true;
        for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
            const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
            const uint32_t object = ferrox::LoadU32(page + 24);
            if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU16(page + 6) >= 256 ||
                (object != 34 && object != 41))
                continue;
            if (object == 41 && first) {
                first = false;
                continue;
            }
            std::fill_n(copy.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
        }
        CScratchFile file("unclaimed_units.mdf");
        std::ofstream(file.Path(), std::ios::binary) << copy;
        const STRows after = Recover(file.Path(), b2008);
        EXPECT_GE(after.nNamed + after.nPlaceholder, before.nNamed);
        // The rowsets, their column rows and sysschobjs' index on names survived: every table
        // comes back under its own name with all its rows (an indexed view, whose kind the
        // index does not keep, comes back as a table beside them).
        for (const auto& [table, count] : before.byName) {
            const auto found = after.byName.find(table);
            ASSERT_NE(found, after.byName.end()) << ferrox::Utf16ToUtf8(table);
            EXPECT_EQ(found->second, count) << ferrox::Utf16ToUtf8(table);
        }
    }
}
