// Recovers every real file of a 2008-or-later server (dbi_version 655 and above) end to end:
// the catalog, the decoded row counts and the module texts. Every value, through the export's
// data files, is compared with the rows files by tests/export/RealRowsExportTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "RealCatalogChecks.h"
#include "RealData.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "pages/TornBits.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"

namespace fs = std::filesystem;
using namespace ferrox;
using realdata::ExpectedTable;
using realdata::UserTables;

namespace {

struct STRealFile {
    fs::path mdf;
    testjson::CValue expected;
};

// A copy's name carries no version: 2008 or later unless said otherwise.
std::unique_ptr<CSqlDataContainer> Recover(const fs::path& mdf, bool is2008 = true) {
    return realdata::Recover(mdf, is2008 ? 655 : 611);
}

class CRealFiles2008 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& mdf : realdata::Files(655)) m_files.push_back({mdf, realdata::Expected(mdf)});
        if (m_files.empty()) GTEST_SKIP() << "no files of SQL Server 2008 or later in " << TARNWICK_REALDATA_DIR;
    }
    std::vector<STRealFile> m_files;
};

TEST_F(CRealFiles2008, UserTablesAndColumnsAreThoseTheFileHolds) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        // sysrscols placed every column.
        realdata::ExpectUserTablesAndColumns(*Recover(file.mdf), file.expected,
                                             {.bTableId = true, .bPhysicalColId = true});
    }
}

TEST_F(CRealFiles2008, EveryTableDecodesItsRowsFromItsOwnAllocationUnit) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        auto container = Recover(file.mdf);
        for (CSqlTable* table : UserTables(*container)) {
            const std::string name = Utf16ToUtf8(table->GetName());
            const testjson::CValue* expected = ExpectedTable(file.expected, name);
            if (!expected) continue;
            EXPECT_FALSE(table->IsCompressed()) << name;
            EXPECT_NE(table->GetAllocUnitId(), 0u) << name;
            EXPECT_EQ(table->GetCatalogRecords(), static_cast<uint64_t>((*expected)["rows"].dValue)) << name;
            EXPECT_EQ(table->GetRecords(), static_cast<uint64_t>((*expected)["rows"].dValue)) << name;
        }
        // The server's own objects carry negative ids and are left out.
        for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext)
            EXPECT_GE(static_cast<int32_t>(o->GetId()), 0) << Utf16ToUtf8(o->GetName());
    }
}

TEST_F(CRealFiles2008, EveryModuleHasItsText) {
    size_t modules = 0;
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        modules += realdata::ExpectModuleTexts(*Recover(file.mdf), file.expected);
    }
    EXPECT_GT(modules, 0u);
}

// The rows of every table as the record store holds them, long values read in, in file order.
std::vector<std::vector<std::vector<uint8_t>>> StoredRows(const CSqlTable& table) {
    std::vector<std::vector<std::vector<uint8_t>>> rows;
    CRecordStoreReader reader;
    if (!reader.Open(table.m_strRecordStorePath)) return rows;
    const size_t n = static_cast<size_t>(table.m_pColumnList->GetItemCount());
    std::vector<STStoreEntry> row;
    while (reader.ReadRow(n, row)) {
        std::vector<std::vector<uint8_t>> values;
        for (const STStoreEntry& e : row) {
            std::vector<uint8_t> bytes = e.payload;
            if (e.IsLongValue()) e.ReadLongValue(bytes);
            values.push_back(std::move(bytes));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

// Recovers a copy of the file whose pages of the given system tables no longer read as data
// pages, and expects every user table to hold the rows of the intact file, byte for byte.
// patch: changes the copy further before it is recovered; only: the tables compared (empty:
// every one).
void ExpectSameRowsWithout(const fs::path& mdf, std::initializer_list<uint32_t> systemTables, bool is2008,
                           const std::function<void(const std::string&)>& patch = {},
                           const std::vector<std::u16string>& only = {}) {
    SCOPED_TRACE(mdf.filename().string());
    size_t wrecked = 0;
    const std::string copy = realdata::WriteCopyWithoutSystemTables(mdf, systemTables, &wrecked);
    ASSERT_GT(wrecked, 0u);
    if (patch) patch(copy);
    auto intact = Recover(mdf, is2008);
    auto damaged = Recover(copy, is2008);
    for (CSqlTable* table : UserTables(*intact)) {
        if (!only.empty() && std::find(only.begin(), only.end(), table->GetName()) == only.end()) continue;
        SCOPED_TRACE(Utf16ToUtf8(table->GetName()));
        auto* same = dynamic_cast<CSqlTable*>(damaged->m_pObjectList->m_pHead->Search(table->GetId()));
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(StoredRows(*same), StoredRows(*table));
    }
    damaged.reset();
    fs::remove(copy);
}

// Without the tables that place the columns, a table takes the layout a 2005 or later server
// gives it: key columns of a clustered table first, dropped columns' places kept. That is every
// table of the real files of 2005 (sysrowsetcolumns 4, syshobtcolumns 13) and later (sysrscols
// 3) that were not created by a 2000 server, whose tables keep column id order.
// Files a 2000 server created keep every table's columns in column id order, clustered keys
// included: laid out keys first, their records contradict the places, and column id order,
// which they fit, is taken instead; every row comes back as the intact file gives it.
TEST(RealFiles2005, LostColumnPlacementOfAFileCreatedBy2000IsCheckedAgainstItsRecords) {
    const fs::path pubs = realdata::Dir() / "611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf";
    if (!fs::exists(pubs)) GTEST_SKIP() << pubs << " absent (real data set absent)";
    ExpectSameRowsWithout(pubs, {4, 13}, false);
    // Its boot page saying a 2005 server created it: a keys-first layout whose values the
    // records' bounds contradict (sales: payterms read where title_id lies, too long for it) is
    // not used; column id order, which they fit, is. (Where the bounds hold, employee's, the
    // records cannot tell.)
    ExpectSameRowsWithout(pubs, {4, 13}, false, [](const std::string& copy) {
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        const std::streamoff boot = std::streamoff(ferrox::page::kBootPageNumber) * ferrox::page::kPageSize;
        std::vector<uint8_t> page(ferrox::page::kPageSize);
        file.seekg(boot);
        file.read(reinterpret_cast<char*>(page.data()), std::streamsize(page.size()));
        // Slot 0's offset lies in the page's last bytes, which torn bits change.
        if (::HasTornBits(page.data())) ::RestoreTornBits(page.data());
        const uint16_t record = ferrox::LoadU16(page.data() + ferrox::page::SlotEntryPos(0));
        ASSERT_EQ(ferrox::LoadU16(page.data() + record + ferrox::page::kBootDbiCreateVersion), 539);
        const char version[2] = {char(611 & 0xFF), char(611 >> 8)};
        file.seekp(boot + record + ferrox::page::kBootDbiCreateVersion);
        file.write(version, 2);
    }, {u"sales"});
}

TEST_F(CRealFiles2008, LostColumnPlacementGivesTheLayoutTheServerGave) {
    for (const auto& file : m_files)
        if (file.expected["dbi_createVersion"].dValue >= 611) ExpectSameRowsWithout(file.mdf, {3}, true);
    for (const fs::path& mdf : realdata::FilesOfVersion(611))
        if (realdata::Expected(mdf)["dbi_createVersion"].dValue >= 611) ExpectSameRowsWithout(mdf, {4, 13}, false);
}

}  // namespace
