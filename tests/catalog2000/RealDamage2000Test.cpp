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

TEST_F(RealDamage2000, LostSysObjectsLeavesEveryTableUnderAPlaceholder) {
    CDamagedCopy copy;
    const std::vector<size_t> lost = copy.DataPagesOf(sys2000::kSysObjectsId);
    ASSERT_FALSE(lost.empty());
    for (size_t n : lost) std::fill_n(copy.Page(n), page::kPageSize, 0);
    CSqlDataContainer container;
    container.m_strFilePath = copy.Write();
    EXPECT_TRUE(CInterface2K().ParseFile(&container));

    const auto tables = UserTablesById(container);
    for (const testjson::CValue& et : m_expected["tables"].items) {
        SCOPED_TRACE(et["name"].strValue);
        auto it = tables.find(static_cast<uint32_t>(et["id"].dValue));
        ASSERT_NE(it, tables.end());
        EXPECT_EQ(it->second->GetName().rfind(u"RecTab##", 0), 0u);
        EXPECT_EQ(it->second->m_pColumnList->GetItemCount(), static_cast<int>(et["columns"].items.size()));
        EXPECT_EQ(it->second->GetRecords(), static_cast<uint64_t>(et["rows"].dValue));
    }
    // The system tables' own columns name them too; they are no tables of the user's.
    EXPECT_EQ(tables.size(), m_expected["tables"].items.size());
    for (const auto& [id, table] : tables) EXPECT_FALSE(IsSystemObjectId(id)) << ferrox::Utf16ToUtf8(table->GetName());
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
