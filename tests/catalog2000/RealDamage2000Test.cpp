// Damage done to a copy of the real pubs file: its sysobjects pages lost, or the page chain
// of syscolumns broken. The rows of every table must still come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "MiniJson.h"
#include "RealData.h"
#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"
#include "salvage/IndexedNames2000.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "workarea/FileManager.h"

namespace fs = std::filesystem;
using namespace ferrox;

namespace {

const fs::path kPubs = fs::path(TARNWICK_REALDATA_DIR) / "539__ahaoouba__sqldata__pubs.mdf";

// A writable copy of the file, removed with the object.
class CDamagedCopy {
public:
    CDamagedCopy() {
        m_strPath = Utf16ToUtf8(CFileManager().GetWorkFilePath(u""));
        std::ifstream in(kPubs, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~CDamagedCopy() { fs::remove(m_strPath); }
    size_t PageCount() const { return m_bytes.size() / page::kPageSize; }
    uint8_t* Page(size_t n) { return reinterpret_cast<uint8_t*>(m_bytes.data()) + n * page::kPageSize; }
    std::vector<size_t> DataPagesOf(uint32_t objectId) {
        std::vector<size_t> pages;
        for (size_t n = 0; n < PageCount(); ++n)
            if (LoadU16(Page(n)) == page::kDataPage && LoadU32(Page(n) + page::kObjectId) == objectId)
                pages.push_back(n);
        return pages;
    }
    std::u16string Write() {
        std::ofstream(m_strPath, std::ios::binary).write(m_bytes.data(), std::streamsize(m_bytes.size()));
        return Utf8ToUtf16(m_strPath);
    }

private:
    std::string m_strPath;
    std::string m_bytes;
};

using realdata::UserTablesById;

class RealDamage2000 : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        if (!fs::exists(kPubs, ec)) GTEST_SKIP() << "real pubs file (539) absent from " TARNWICK_REALDATA_DIR;
        m_expected = realdata::Expected(kPubs);
        realdata::SelectReader(539);
    }
    testjson::CValue m_expected;
};

// Without its sysobjects data pages each table is named from sysobjects' index on names, owner
// included; with that index's pages lost too, it still comes back whole under a placeholder.
TEST_F(RealDamage2000, LostSysObjectsRowsAreNamedFromTheNameIndexOrPlaceholders) {
    struct STCase {
        const char* pszWhat;
        bool bIndexLost;
    };
    for (const STCase& c : {STCase{"data pages lost", false}, STCase{"data and index pages lost", true}}) {
        SCOPED_TRACE(c.pszWhat);
        CDamagedCopy copy;
        std::vector<size_t> lost = copy.DataPagesOf(sys2000::kSysObjectsId);
        ASSERT_FALSE(lost.empty());
        for (size_t n = 0; c.bIndexLost && n < copy.PageCount(); ++n)
            if (LoadU16(copy.Page(n)) == page::kIndexPage &&
                LoadU32(copy.Page(n) + page::kObjectId) == sys2000::kSysObjectsId)
                lost.push_back(n);
        for (size_t n : lost) std::fill_n(copy.Page(n), page::kPageSize, 0);
        CSqlDataContainer container;
        container.m_strFilePath = copy.Write();
        EXPECT_TRUE(CInterface2K().ParseFile(&container));

        const auto tables = UserTablesById(container);
        for (const testjson::CValue& et : m_expected["tables"].items) {
            SCOPED_TRACE(et["name"].strValue);
            auto it = tables.find(static_cast<uint32_t>(et["id"].dValue));
            ASSERT_NE(it, tables.end());
            const CSqlTable& table = *it->second;
            if (c.bIndexLost) {
                EXPECT_EQ(table.GetName().rfind(u"RecTab##", 0), 0u);
            } else {
                EXPECT_EQ(Utf16ToUtf8(table.GetName()), et["name"].strValue);
                EXPECT_EQ(Utf16ToUtf8(table.GetOwnerName()), et["schema"].strValue);
                bool reported = false;
                for (const std::string& f : table.GetFallbacks())
                    reported |= f.find("index on names") != std::string::npos;
                EXPECT_TRUE(reported);
            }
            EXPECT_EQ(table.m_pColumnList->GetItemCount(), static_cast<int>(et["columns"].items.size()));
            EXPECT_EQ(table.GetRecords(), static_cast<uint64_t>(et["rows"].dValue));
        }
        // The system tables' own columns name them too; they are no tables of the user's.
        EXPECT_EQ(tables.size(), m_expected["tables"].items.size());
        for (const auto& [id, table] : tables)
            EXPECT_FALSE(IsSystemObjectId(id)) << ferrox::Utf16ToUtf8(table->GetName());
    }
}

TEST_F(RealDamage2000, BrokenColumnChainIsMendedFromTheIamChain) {
    CDamagedCopy copy;
    const std::vector<size_t> pages = copy.DataPagesOf(sys2000::kSysColumnsId);
    ASSERT_GE(pages.size(), 2u) << "syscolumns of pubs spans several pages";
    // Every next link of syscolumns now leads outside the file.
    for (size_t n : pages)
        if (LoadU32(copy.Page(n) + page::kNextPage) != 0) StoreU32(copy.Page(n) + page::kNextPage, 0x00FFFFFF);
    CSqlDataContainer container;
    container.m_strFilePath = copy.Write();
    EXPECT_TRUE(CInterface2K().ParseFile(&container));

    const auto tables = UserTablesById(container);
    EXPECT_EQ(tables.size(), m_expected["tables"].items.size());
    for (const testjson::CValue& et : m_expected["tables"].items) {
        SCOPED_TRACE(et["name"].strValue);
        auto it = tables.find(static_cast<uint32_t>(et["id"].dValue));
        ASSERT_NE(it, tables.end());
        EXPECT_EQ(it->second->m_pColumnList->GetItemCount(), static_cast<int>(et["columns"].items.size()));
        EXPECT_EQ(it->second->GetRecords(), static_cast<uint64_t>(et["rows"].dValue));
    }
}

TEST_F(RealDamage2000, LoopedSysIndexesLinksEnd) {
    CDamagedCopy copy;
    const std::vector<size_t> pages = copy.DataPagesOf(sys2000::kSysIndexesId);
    ASSERT_FALSE(pages.empty());
    // Each page names itself as both neighbours.
    for (size_t n : pages) {
        StoreU32(copy.Page(n) + page::kNextPage, static_cast<uint32_t>(n));
        StoreU32(copy.Page(n) + page::kPrevPage, static_cast<uint32_t>(n));
    }
    CSqlDataContainer container;
    container.m_strFilePath = copy.Write();
    EXPECT_TRUE(CInterface2K().ParseFile(&container));
    EXPECT_EQ(UserTablesById(container).size(), m_expected["tables"].items.size());
}

}  // namespace

// Every real 2000 file: its name index agrees with sysobjects on every user table, and with each
// sysobjects data page zeroed alone, every table named from the index has the name, owner and
// rows the intact file gives its id.
TEST(RealDamage2000Files, EachLostSysObjectsPageKeepsTheTablesNames) {
    const char* files[] = {"539__ahaoouba__sqldata__pubs.mdf", "539__ahaoouba__sqldata__model.mdf",
                           "539__ahaoouba__sqldata__distmdl.mdf"};
    size_t named = 0;
    for (const char* name : files) {
        const fs::path original = fs::path(TARNWICK_REALDATA_DIR) / name;
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        SCOPED_TRACE(name);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto before = realdata::Recover(original, 539);
        const auto index = sys2000::ReadIndexedNames2000(Utf8ToUtf16(original.string()));
        for (CSqlObject* o = before->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            if (o->GetObjType() != u"U ") continue;
            const auto found = index.find(o->GetId());
            ASSERT_NE(found, index.end()) << Utf16ToUtf8(o->GetName());
            EXPECT_EQ(found->second.strName, o->GetName());
            EXPECT_EQ(found->second.nOwnerId, o->GetOwnerId());
        }
        for (size_t p = 0; (p + 1) * page::kPageSize <= bytes.size(); ++p) {
            const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * page::kPageSize;
            if (LoadU16(page) != page::kDataPage || LoadU32(page + page::kObjectId) != sys2000::kSysObjectsId)
                continue;
            SCOPED_TRACE(p);
            std::string copy = bytes;
            std::fill_n(copy.begin() + std::ptrdiff_t(p * page::kPageSize), page::kPageSize, '\0');
            const fs::path damaged = Utf16ToUtf8(CFileManager().GetWorkFilePath(u""));
            std::ofstream(damaged, std::ios::binary) << copy;
            const auto after = realdata::Recover(damaged, 539);
            fs::remove(damaged);
            for (CSqlObject* o = after->m_pObjectList->m_pHead; o; o = o->m_pNext) {
                auto* t = dynamic_cast<CSqlTable*>(o);
                if (!t) continue;
                EXPECT_NE(t->GetName().rfind(u"RecTab##", 0), 0u) << "left unnamed: object " << t->GetId();
                bool byIndex = false;
                for (const std::string& f : t->GetFallbacks()) byIndex |= f.find("index on names") != std::string::npos;
                if (!byIndex) continue;
                auto* was = dynamic_cast<CSqlTable*>(before->FindObject(t->GetId()));
                ASSERT_NE(was, nullptr);
                EXPECT_EQ(t->GetName(), was->GetName());
                EXPECT_EQ(t->GetOwnerName(), was->GetOwnerName());
                EXPECT_EQ(t->GetRecords(), was->GetRecords());
                ++named;
            }
        }
    }
    EXPECT_GT(named, 11u);
}
