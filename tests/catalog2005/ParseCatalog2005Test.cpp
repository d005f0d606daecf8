// The 2005 catalog driver: progress steps, stopping, and how system table pages are told
// apart from user pages that carry the same small ids in their headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PageIds.h"
#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog2005/SqlTableParser2005.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "workarea/FileManager.h"

namespace fs = std::filesystem;
using namespace ferrox;
using namespace pageids;

namespace {

// Records every call; optionally raises the stop flag when a given position arrives.
class CRecordingProgress : public CProgressWindow {
public:
    void SetRange(int32_t lower, int32_t upper) override { m_ranges.push_back({lower, upper}); }
    void SetPos(int32_t pos) override {
        m_positions.push_back(pos);
        if (pos == m_nStopAt) g_bStopParsing = true;
    }
    std::vector<std::pair<int32_t, int32_t>> m_ranges;
    std::vector<int32_t> m_positions;
    int32_t m_nStopAt = -1;
};

fs::path FirstRealFile() {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TARNWICK_REALDATA_DIR, ec))
        if (entry.path().filename().string().rfind("611__haacked", 0) == 0) files.push_back(entry.path());
    return files.empty() ? fs::path() : files.front();
}

// A small database file of page headers only, written page by page.
class CPageFile {
public:
    explicit CPageFile(uint32_t pages) : m_bytes(static_cast<size_t>(pages) * page::kPageSize, 0) {
        m_path = CFileManager().GetWorkFilePath(u"");
    }
    ~CPageFile() { fs::remove(Utf16ToUtf8(m_path)); }
    void SetPage(uint32_t p, uint16_t headerWord, uint32_t objectId, uint16_t allocUnitHi, uint16_t slots) {
        uint8_t* page = m_bytes.data() + static_cast<size_t>(p) * page::kPageSize;
        StoreU16(page + page::kHeaderWord, headerWord);
        StoreU16(page + page::kIndexId2005Hi, allocUnitHi);
        StoreU16(page + page::kSlotCount, slots);
        StoreU32(page + page::kObjectId, objectId);
        StoreU32(page + page::kThisPage, p);
    }
    const std::u16string& Write() {
        std::ofstream(Utf16ToUtf8(m_path), std::ios::binary)
            .write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
        return m_path;
    }

private:
    std::vector<uint8_t> m_bytes;
    std::u16string m_path;
};

class CParseCatalog2005 : public ::testing::Test {
protected:
    void SetUp() override {
        CInterface2K::SetFileVersion(true);
        m_container.m_pProgressWnd = &m_progress;
    }
    void TearDown() override { g_bStopParsing = false; }

    CSqlTableParser2005 m_parser;
    CSqlDataContainer m_container;
    CRecordingProgress m_progress;
};

TEST_F(CParseCatalog2005, NullContainerFails) { EXPECT_FALSE(m_parser.ParseCatalog(nullptr)); }

// Without syscolpars the other storage tables are still read (their pages may name tables to
// keep under placeholders); with no page of any table either, the catalog fails.
TEST_F(CParseCatalog2005, FileWithoutSyscolparsOrDataPagesFailsAfterTheStorageTables) {
    CPageFile file(16);
    m_container.m_strFilePath = file.Write();
    EXPECT_FALSE(m_parser.ParseCatalog(&m_container));
    ASSERT_EQ(m_progress.m_ranges.size(), 1u);
    EXPECT_EQ(m_progress.m_ranges[0], std::make_pair(0, 13));
    EXPECT_EQ(m_progress.m_positions, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m_container.m_pObjectList->GetItemCount(), 0);
}

TEST_F(CParseCatalog2005, RealFileSendsEveryStepInOrder) {
    const fs::path mdf = FirstRealFile();
    if (mdf.empty()) GTEST_SKIP() << "no SQL Server 2005 files in " << TARNWICK_REALDATA_DIR;
    m_container.m_strFilePath = Utf8ToUtf16(mdf.string());
    EXPECT_TRUE(m_parser.ParseCatalog(&m_container));
    std::vector<int32_t> all(14);
    for (int32_t i = 0; i < 14; ++i) all[i] = i;
    EXPECT_EQ(m_progress.m_positions, all);
}

TEST_F(CParseCatalog2005, StopAtAnyStepEndsAtTheNextCheck) {
    const fs::path mdf = FirstRealFile();
    if (mdf.empty()) GTEST_SKIP() << "no SQL Server 2005 files in " << TARNWICK_REALDATA_DIR;
    for (int32_t stopAt = 0; stopAt <= 12; ++stopAt) {
        SCOPED_TRACE(stopAt);
        CSqlDataContainer container;
        CRecordingProgress progress;
        progress.m_nStopAt = stopAt;
        container.m_pProgressWnd = &progress;
        container.m_strFilePath = Utf8ToUtf16(mdf.string());
        EXPECT_FALSE(m_parser.ParseCatalog(&container));
        ASSERT_FALSE(progress.m_positions.empty());
        EXPECT_EQ(progress.m_positions.back(), stopAt);
        g_bStopParsing = false;
    }
}

TEST_F(CParseCatalog2005, ObjValuesFallsBackToTheFullScanWhenItsCatalogPageIsNotSystemData) {
    const fs::path mdf = FirstRealFile();
    if (mdf.empty()) GTEST_SKIP() << "no SQL Server 2005 files in " << TARNWICK_REALDATA_DIR;
    m_container.m_strFilePath = Utf8ToUtf16(mdf.string());
    ASSERT_TRUE(m_parser.ParseCatalog(&m_container));

    // Find a user table's data page: a data page, but not one of a system base table.
    ferrox::CPageReader file;
    ASSERT_TRUE(file.Open(m_container.m_strFilePath));
    uint32_t userPage = 0;
    for (uint32_t p = 0; p < file.GetPageCount() && userPage == 0; ++p)
        if (file.ReadHeaderWord(P(p)) == page::kDataPage &&
            file.ReadU16(P(p), page::kIndexId2005Hi) >= 256)
            userPage = p;
    ASSERT_NE(userPage, 0u);
    EXPECT_TRUE(m_parser.CheckPageType(page::kDataPage, P(userPage), m_container.m_strFilePath));
    EXPECT_FALSE(m_parser.CheckPageType(page::kDataPage, P(userPage), m_container.m_strFilePath, true));

    std::vector<std::pair<CSqlObjectProps*, std::u16string>> texts;
    for (CSqlObject* o = m_container.m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (auto* props = dynamic_cast<CSqlObjectProps*>(o); props && !props->GetValue().empty()) {
            texts.push_back({props, props->GetValue()});
            props->SetValue(u"");
        }
    ASSERT_FALSE(texts.empty());
    for (uint32_t candidate : {1u, userPage}) {
        SCOPED_TRACE(candidate);
        auto* catalogEntry = dynamic_cast<CSqlTable*>(m_container.m_pObjectList->m_pHead->Search(60));
        ASSERT_NE(catalogEntry, nullptr);
        catalogEntry->GetPageList().RemoveAll();
        catalogEntry->GetPageList().Add(P(candidate));
        EXPECT_TRUE(m_parser.LoadSysObjValues(&m_container));
        for (auto& [props, text] : texts) {
            EXPECT_EQ(props->GetValue(), text) << Utf16ToUtf8(props->GetName());
            props->SetValue(u"");
        }
    }
}

TEST_F(CParseCatalog2005, CollectObjectPagesTakesOnlySystemDataPagesWithRows) {
    CPageFile file(8);
    file.SetPage(2, page::kDataPage, 60, 0, 1);
    file.SetPage(3, page::kDataPage, 60, 256, 1);  // a user table's page with the same header id
    file.SetPage(4, page::kDataPage, 60, 1, 0);    // no rows
    file.SetPage(5, page::kIamPage, 60, 1, 2);
    file.SetPage(6, page::kDataPage, 60, 1, 2);
    file.SetPage(7, page::kDataPage, 61, 1, 2);
    const std::u16string& path = file.Write();
    CSqlTable table;
    table.GetPageList().SetSize(1);
    EXPECT_TRUE(m_parser.CollectObjectPages(&table, 60, path));
    EXPECT_EQ(PageNumbers(table.GetPageList().GetPages()), (std::vector<uint32_t>{0, 2, 6}));

    g_bStopParsing = true;
    EXPECT_FALSE(m_parser.CollectObjectPages(&table, 60, path));
    g_bStopParsing = false;
    EXPECT_FALSE(m_parser.CollectObjectPages(&table, 60, path + u".missing"));
    EXPECT_FALSE(m_parser.CheckPageType(page::kDataPage, P(2), path + u".missing"));
    EXPECT_TRUE(m_parser.CheckPageType(page::kIamPage, P(5), path, true));
    EXPECT_FALSE(m_parser.CheckPageType(page::kDataPage, P(5), path));
    EXPECT_FALSE(m_parser.CheckPageType(page::kDataPage, P(100), path));  // beyond the end of the file
}

}  // namespace
