// Recovers every real SQL Server 2005 file (dbi_version 611) end to end and compares the
// catalog and the decoded row counts with what the file is known to hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "RealCatalogChecks.h"
#include "RealData.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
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

class CRealFiles2005 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& mdf : realdata::FilesOfVersion(611)) m_files.push_back({mdf, realdata::Expected(mdf)});
        if (m_files.empty()) GTEST_SKIP() << "no SQL Server 2005 files in " << TARNWICK_REALDATA_DIR;
    }

    static std::unique_ptr<CSqlDataContainer> Recover(const fs::path& mdf) { return realdata::Recover(mdf, 611); }

    // A NOT NULL column read through the wrong null-bitmap position comes back as NULL.
    static void ExpectNotNullColumnsPresent(CSqlTable& table, const testjson::CValue& columns) {
        const size_t n = static_cast<size_t>(table.m_pColumnList->GetItemCount());
        if (n != columns.items.size() || table.GetRecords() == 0) return;
        CRecordStoreReader reader;
        ASSERT_TRUE(reader.Open(table.m_strRecordStorePath)) << Utf16ToUtf8(table.GetName());
        std::vector<STStoreEntry> row;
        uint64_t rows = 0;
        while (reader.ReadRow(n, row)) {
            ++rows;
            for (size_t i = 0; i < n; ++i) {
                const auto& col = columns.items[i];
                if (col["nullable"].bValue || col["computed"].bValue) continue;
                EXPECT_FALSE(row[i].IsNull()) << Utf16ToUtf8(table.GetName()) << "." << col["name"].strValue;
            }
        }
        EXPECT_EQ(rows, table.GetRecords()) << Utf16ToUtf8(table.GetName());
    }

    std::vector<STRealFile> m_files;
};

TEST_F(CRealFiles2005, UserTablesAndColumnsAreThoseTheFileHolds) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        realdata::ExpectUserTablesAndColumns(*Recover(file.mdf), file.expected, {});
    }
}

TEST_F(CRealFiles2005, EveryTableDecodesItsRows) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        auto container = Recover(file.mdf);
        for (CSqlTable* table : UserTables(*container)) {
            const std::string name = Utf16ToUtf8(table->GetName());
            const testjson::CValue* expected = ExpectedTable(file.expected, name);
            if (!expected) continue;
            EXPECT_EQ(table->GetRecords(), static_cast<uint64_t>((*expected)["rows"].dValue)) << name;
            ExpectNotNullColumnsPresent(*table, (*expected)["columns"]);
        }
    }
}

TEST_F(CRealFiles2005, EveryModuleHasItsText) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        realdata::ExpectModuleTexts(*Recover(file.mdf), file.expected);
    }
}

TEST_F(CRealFiles2005, LostSysschobjsGivesNamedOrPlaceholderTablesWithTheirColumnsAndRows) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        if (file.expected["tables"].items.empty()) continue;
        // A copy whose sysschobjs pages no longer read as data pages.
        const std::string copy = realdata::WriteCopyWithoutSystemTables(file.mdf, {34}, nullptr);
        auto container = Recover(copy);
        for (const auto& t : file.expected["tables"].items) {
            auto* table = dynamic_cast<CSqlTable*>(
                container->m_pObjectList->m_pHead->Search(static_cast<uint32_t>(t["id"].dValue)));
            ASSERT_NE(table, nullptr) << t["name"].strValue;
            // Named again from sysschobjs' index on names where that index lists the table.
            const std::string name = Utf16ToUtf8(table->GetName());
            EXPECT_TRUE(name == t["name"].strValue || name.rfind("RecTab##", 0) == 0) << name;
            EXPECT_EQ(table->GetObjType(), u"U ");
            EXPECT_EQ(table->m_pColumnList->GetItemCount(), static_cast<int>(t["columns"].items.size()));
            EXPECT_EQ(table->GetRecords(), static_cast<uint64_t>(t["rows"].dValue)) << t["name"].strValue;
        }
        container.reset();
        fs::remove(copy);
    }
}

}  // namespace
