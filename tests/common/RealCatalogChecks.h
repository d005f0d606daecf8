#pragma once
// Checks of a recovered real file against what it is known to hold, shared by the catalog
// readers' tests of every server version.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "RealData.h"
#include "Sha256.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "workarea/FileManager.h"

namespace realdata {

struct STColumnChecks {
    bool bTableId = false;        // the table keeps the id the file gave it
    bool bPhysicalColId = false;  // a catalog that places every column placed it
};

// Every column of the table as the expectation lists them, in order.
inline void ExpectColumns(const CSqlTable& table, const testjson::CValue& columns, const STColumnChecks& checks) {
    ASSERT_EQ(table.m_pColumnList->GetItemCount(), static_cast<int>(columns.items.size()));
    size_t i = 0;
    for (CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext, ++i) {
        const auto& col = columns.items[i];
        SCOPED_TRACE(col["name"].strValue);
        EXPECT_EQ(ferrox::Utf16ToUtf8(c->GetColName()), col["name"].strValue);
        EXPECT_EQ(c->GetDataType(), static_cast<int>(col["xtype"].dValue));
        EXPECT_EQ(c->GetLength(), static_cast<int>(col["length"].dValue));
        EXPECT_EQ(c->GetPrecision(), static_cast<int>(col["prec"].dValue));
        EXPECT_EQ(c->GetScale(), static_cast<int>(col["scale"].dValue));
        // Bit 0 of the type state marks a NOT NULL column.
        EXPECT_EQ((c->GetTypeState() & 1) == 0, col["nullable"].bValue);
        EXPECT_EQ(c->GetColumnIdentity().bIsIdentity != 0, col["identity"].bValue);
        // Every identity of the files reads: none is scripted as a guessed IDENTITY(1,1).
        EXPECT_FALSE(c->GetColumnIdentity().bValuesLost);
        EXPECT_EQ(c->IsComputed(), col["computed"].bValue);
        // A computed column (none of the files persists one) has no place in the rows.
        if (checks.bPhysicalColId && !c->IsComputed()) {
            EXPECT_GT(c->GetPhysicalColId(), 0);
        }
    }
}

// The user tables are those the file holds, by name, each with its columns.
inline void ExpectUserTablesAndColumns(const CSqlDataContainer& container, const testjson::CValue& expected,
                                       const STColumnChecks& checks) {
    std::vector<std::string> got, want;
    for (CSqlTable* t : UserTables(container)) got.push_back(ferrox::Utf16ToUtf8(t->GetName()));
    for (const auto& t : expected["tables"].items) want.push_back(t["name"].strValue);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    for (CSqlTable* table : UserTables(container)) {
        const std::string name = ferrox::Utf16ToUtf8(table->GetName());
        // Tables of one name in two schemas (Sales.Orders and dbo.Orders) are told by their schema.
        const testjson::CValue* entry = nullptr;
        for (const auto& t : expected["tables"].items)
            if (t["name"].strValue == name &&
                (entry == nullptr || t["schema"].strValue == ferrox::Utf16ToUtf8(table->GetOwnerName())))
                entry = &t;
        if (!entry) continue;
        SCOPED_TRACE(name);
        if (checks.bTableId) {
            EXPECT_EQ(table->GetId(), static_cast<uint32_t>((*entry)["id"].dValue));
        }
        ExpectColumns(*table, (*entry)["columns"], checks);
    }
}

// Every module is found by its id with its name and the text the file holds; returns how many
// modules were checked.
inline size_t ExpectModuleTexts(const CSqlDataContainer& container, const testjson::CValue& expected) {
    size_t modules = 0;
    for (const auto& module : expected["modules"].items) {
        const std::string name = module["name"].strValue;
        CSqlObject* head = container.m_pObjectList->m_pHead;
        auto* props =
            dynamic_cast<CSqlObjectProps*>(head ? head->Search(static_cast<uint32_t>(module["id"].dValue)) : nullptr);
        EXPECT_NE(props, nullptr) << name;
        if (!props) return modules;
        EXPECT_EQ(ferrox::Utf16ToUtf8(props->GetName()), name);
        EXPECT_EQ(testsha::Sha256Hex(ferrox::Utf16ToUtf8(props->GetValue())), module["text_sha256"].strValue) << name;
        ++modules;
    }
    return modules;
}

// Writes a copy of the file to the work folder whose data pages of the given system tables
// (their in-row allocation units) no longer read as data pages; *pWrecked counts those pages.
// The caller removes the copy.
inline std::string WriteCopyWithoutSystemTables(const std::filesystem::path& mdf,
                                                std::initializer_list<uint32_t> systemTables, size_t* pWrecked) {
    using namespace ferrox;
    std::ifstream in(mdf, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t wrecked = 0;
    for (size_t off = 0; off + page::kPageSize <= bytes.size(); off += page::kPageSize) {
        uint8_t* p = bytes.data() + off;
        if (LoadU16(p + page::kHeaderWord) != page::kDataPage || LoadU16(p + page::kIndexId2005Hi) >= 256) continue;
        for (uint32_t id : systemTables)
            if (LoadU32(p + page::kObjectId) == id) {
                StoreU16(p + page::kHeaderWord, 0);
                ++wrecked;
            }
    }
    if (pWrecked) *pWrecked = wrecked;
    const std::string copy = Utf16ToUtf8(CFileManager().GetWorkFilePath(u""));
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return copy;
}

}  // namespace realdata
