// A lost sysschobjs data page: the tables it named take their names and schemas from the
// leaf rows of sysschobjs' index on names, and only the ones the index lists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "HardeningSupport.h"
#include "TestDatabase.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "salvage/IndexedNames2005.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"

namespace {

constexpr uint32_t kSysSchObjsId = 34;
constexpr uint32_t kSysRowsetsId = 5;
constexpr char kNamedByIndex[] = "index on names";

std::unique_ptr<CSqlDataContainer> Recover(const std::string& path, bool b2008) {
    auto container = std::make_unique<CSqlDataContainer>();
    container->m_strFilePath = ferrox::Utf8ToUtf16(path);
    if (b2008)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(true);
    EXPECT_TRUE(CInterface2K().ParseFile(container.get()));
    return container;
}

bool NamedByIndex(const CSqlTable& table) {
    for (const std::string& f : table.GetFallbacks())
        if (f.find(kNamedByIndex) != std::string::npos) return true;
    return false;
}

}  // namespace

// Every 2005 and later real file, each sysschobjs data page zeroed alone: a table named from the
// index has the name and schema the intact file gives its id, and the index of an intact file
// agrees with sysschobjs on every user table.
TEST(IndexedNames, RealFilesLosingASysSchObjsPageKeepTheirTablesNames) {
    // The first two keep that index in a unit numbered as a user table's: known by its rows.
    const char* files[] = {"611__projectMJF__OwnerMJF__lileds.mdf", "611__c29m__Tractis_aspnet_demo__aspnetdb.mdf",
                           "611__haacked__Subtext__Subtext.mdf", "611__subsonic__SubSonic-3.0__Blog.mdf",
                           "655__itsligo__sampledbs__northwnd.mdf",
                           "661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf",
                           "852__mnmpradeep__Flea-Market__Classifieds.mdf"};
    size_t named = 0;
    for (const char* name : files) {
        const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/" + name;
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        SCOPED_TRACE(name);
        const bool b2008 = name[0] != '6' || name[1] != '1';
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto before = Recover(original, b2008);
        const auto index = ferrox::sys2005::ReadIndexedNames(ferrox::Utf8ToUtf16(original));
        for (CSqlObject* o = before->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            if (o->GetObjType() != u"U ") continue;
            const auto found = index.find(o->GetId());
            ASSERT_NE(found, index.end()) << ferrox::Utf16ToUtf8(o->GetName());
            EXPECT_EQ(found->second.strName, o->GetName());
            EXPECT_EQ(static_cast<int32_t>(found->second.nSchemaId), o->GetOwnerId());
        }
        // Each page alone, and with every sysrowsets page too (the storage then matched by layout).
        for (size_t n = 0; n < 2 * bytes.size() / 8192; ++n) {
            const size_t p = n % (bytes.size() / 8192);
            const bool withRowsets = n >= bytes.size() / 8192;
            const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
            if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU16(page + 6) >= 256 ||
                ferrox::LoadU32(page + 24) != kSysSchObjsId)
                continue;
            SCOPED_TRACE(p);
            SCOPED_TRACE(withRowsets);
            std::string copy = bytes;
            std::fill_n(copy.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
            for (size_t q = 0; withRowsets && (q + 1) * 8192 <= bytes.size(); ++q) {
                const auto* other = reinterpret_cast<const uint8_t*>(bytes.data()) + q * 8192;
                if (ferrox::LoadU16(other) == ferrox::page::kDataPage && ferrox::LoadU16(other + 6) < 256 &&
                    ferrox::LoadU32(other + 24) == kSysRowsetsId)
                    std::fill_n(copy.begin() + std::ptrdiff_t(q * 8192), 8192, '\0');
            }
            CScratchFile file("indexed_names.mdf");
            std::ofstream(file.Path(), std::ios::binary) << copy;
            const auto after = Recover(file.Path(), b2008);
            for (CSqlObject* o = after->m_pObjectList->m_pHead; o; o = o->m_pNext) {
                auto* t = dynamic_cast<CSqlTable*>(o);
                if (!t || !NamedByIndex(*t)) continue;
                CSqlObject* was = before->FindObject(t->GetId());
                ASSERT_NE(was, nullptr);
                EXPECT_EQ(t->GetName(), was->GetName());
                EXPECT_EQ(t->GetOwnerId(), was->GetOwnerId());
                // The server's internal tables stay out of the user's (an indexed view, whose
                // type the index does not keep, still comes back as a table of its rows).
                if (was->GetObjType() == u"IT") EXPECT_EQ(t->GetObjType(), u"IT");
                // Without sysrowsets the rows are those of the unit matched by layout.
                if (auto* table = dynamic_cast<CSqlTable*>(was); table && !withRowsets)
                    EXPECT_EQ(t->GetRecords(), table->GetRecords());
                ++named;
            }
        }
    }
    EXPECT_GT(named, 40u);
}

// Every 2005 and later real file whose sysclsobjs data pages are lost: the schemas its objects
// live in are named from sysclsobjs' index on names, as the intact file names them.
TEST(IndexedNames, RealFilesLosingTheirSchemaRowsKeepTheSchemasNames) {
    const char* files[] = {"611__haacked__Subtext__Subtext.mdf", "655__itsligo__sampledbs__northwnd.mdf",
                           "661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf",
                           "852__mnmpradeep__Flea-Market__Classifieds.mdf"};
    size_t checked = 0;
    for (const char* name : files) {
        const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/" + name;
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        SCOPED_TRACE(name);
        const bool b2008 = name[0] != '6' || name[1] != '1';
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto before = Recover(original, b2008);
        for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
            const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
            if (ferrox::LoadU16(page) == ferrox::page::kDataPage && ferrox::LoadU16(page + 6) < 256 &&
                ferrox::LoadU32(page + 24) == 64)
                std::fill_n(bytes.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
        }
        CScratchFile file("indexed_schemas.mdf");
        std::ofstream(file.Path(), std::ios::binary) << bytes;
        const auto after = Recover(file.Path(), b2008);
        EXPECT_TRUE(after->GetUnknownSchemaIds().empty());
        for (CSqlObject* o = after->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            CSqlObject* was = before->FindObject(o->GetId());
            if (!was || o->GetObjType() != u"U ") continue;
            EXPECT_EQ(o->GetOwnerName(), was->GetOwnerName()) << ferrox::Utf16ToUtf8(o->GetName());
            ++checked;
        }
    }
    EXPECT_GT(checked, 20u);
}
