// Recovers every real SQL Server 2005 file (dbi_version 611) end to end and compares the
// catalog and the decoded row counts with what the file is known to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "Sha256.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

namespace fs = std::filesystem;
using namespace ferrox;

namespace {

struct STRealFile {
    fs::path mdf;
    testjson::CValue expected;
};

std::vector<STRealFile> Files611() {
    std::vector<STRealFile> files;
    const fs::path dir = TARNWICK_REALDATA_DIR;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("611__", 0) != 0 || entry.path().extension() != ".mdf") continue;
        files.push_back({entry.path(), testjson::ParseFile((dir / "expected" / (name + ".json")).string())});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.mdf < b.mdf; });
    return files;
}

class CRealFiles2005 : public ::testing::Test {
protected:
    void SetUp() override {
        m_files = Files611();
        if (m_files.empty()) GTEST_SKIP() << "no SQL Server 2005 files in " << TARNWICK_REALDATA_DIR;
    }

    static std::unique_ptr<CSqlDataContainer> Recover(const fs::path& mdf) {
        auto container = std::make_unique<CSqlDataContainer>();
        container->m_strFilePath = Utf8ToUtf16(mdf.string());
        CInterface2K::SetFileVersion(true);
        EXPECT_TRUE(CInterface2K().ParseFile(container.get())) << mdf.filename();
        return container;
    }

    static std::vector<CSqlTable*> UserTables(CSqlDataContainer& container) {
        std::vector<CSqlTable*> tables;
        for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
            if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ") tables.push_back(t);
        return tables;
    }

    static const testjson::CValue* ExpectedTable(const testjson::CValue& expected, const std::string& name) {
        for (const auto& t : expected["tables"].items)
            if (t["name"].strValue == name) return &t;
        return nullptr;
    }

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
        auto container = Recover(file.mdf);
        std::vector<std::string> got, want;
        for (CSqlTable* t : UserTables(*container)) got.push_back(Utf16ToUtf8(t->GetName()));
        for (const auto& t : file.expected["tables"].items) want.push_back(t["name"].strValue);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);

        for (CSqlTable* table : UserTables(*container)) {
            const std::string name = Utf16ToUtf8(table->GetName());
            const testjson::CValue* expected = ExpectedTable(file.expected, name);
            if (!expected) continue;
            SCOPED_TRACE(name);
            const auto& columns = (*expected)["columns"].items;
            ASSERT_EQ(table->m_pColumnList->GetItemCount(), static_cast<int>(columns.size()));
            size_t i = 0;
            for (CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext, ++i) {
                const auto& col = columns[i];
                SCOPED_TRACE(col["name"].strValue);
                EXPECT_EQ(Utf16ToUtf8(c->GetColName()), col["name"].strValue);
                EXPECT_EQ(c->GetDataType(), static_cast<int>(col["xtype"].dValue));
                EXPECT_EQ(c->GetLength(), static_cast<int>(col["length"].dValue));
                EXPECT_EQ(c->GetPrecision(), static_cast<int>(col["prec"].dValue));
                EXPECT_EQ(c->GetScale(), static_cast<int>(col["scale"].dValue));
                // Bit 0 of the type state marks a NOT NULL column.
                EXPECT_EQ((c->GetTypeState() & 1) == 0, col["nullable"].bValue);
                EXPECT_EQ(c->GetColumnIdentity().bIsIdentity != 0, col["identity"].bValue);
            }
        }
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
        auto container = Recover(file.mdf);
        for (const auto& module : file.expected["modules"].items) {
            const std::string name = module["name"].strValue;
            CSqlObject* head = container->m_pObjectList->m_pHead;
            CSqlObject* found = head ? head->Search(static_cast<uint32_t>(module["id"].dValue)) : nullptr;
            auto* props = dynamic_cast<CSqlObjectProps*>(found);
            ASSERT_NE(props, nullptr) << name;
            EXPECT_EQ(Utf16ToUtf8(props->GetName()), name);
            EXPECT_EQ(testsha::Sha256Hex(Utf16ToUtf8(props->GetValue())), module["text_sha256"].strValue) << name;
        }
    }
}

TEST_F(CRealFiles2005, LostSysschobjsGivesPlaceholderTablesWithTheirColumnsAndRows) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.mdf.filename().string());
        if (file.expected["tables"].items.empty()) continue;
        // A copy whose sysschobjs pages no longer read as data pages.
        std::ifstream in(file.mdf, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t off = 0; off + page::kPageSize <= bytes.size(); off += page::kPageSize) {
            uint8_t* p = bytes.data() + off;
            if (LoadU16(p + page::kHeaderWord) == page::kDataPage && LoadU32(p + page::kObjectId) == 34 &&
                LoadU16(p + page::kIndexId2005Hi) < 256)
                StoreU16(p + page::kHeaderWord, 0);
        }
        const std::u16string copy = CFileManager().GetWorkFilePath(u"");
        std::ofstream(Utf16ToUtf8(copy), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        auto container = std::make_unique<CSqlDataContainer>();
        container->m_strFilePath = copy;
        CInterface2K::SetFileVersion(true);
        EXPECT_TRUE(CInterface2K().ParseFile(container.get()));
        for (const auto& t : file.expected["tables"].items) {
            auto* table = dynamic_cast<CSqlTable*>(
                container->m_pObjectList->m_pHead->Search(static_cast<uint32_t>(t["id"].dValue)));
            ASSERT_NE(table, nullptr) << t["name"].strValue;
            EXPECT_EQ(Utf16ToUtf8(table->GetName()).rfind("RecTab##", 0), 0u);
            EXPECT_EQ(table->GetObjType(), u"U ");
            EXPECT_EQ(table->m_pColumnList->GetItemCount(), static_cast<int>(t["columns"].items.size()));
            EXPECT_EQ(table->GetRecords(), static_cast<uint64_t>(t["rows"].dValue)) << t["name"].strValue;
        }
        container.reset();
        fs::remove(Utf16ToUtf8(copy));
    }
}

}  // namespace
