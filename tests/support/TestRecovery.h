#pragma once
// A writer-made database written to the private work folder and recovered through the
// engine's entry point, for the tests that compare what comes back with what was written.
// Header-only: it reports through GoogleTest, which the writer library itself does not use.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestDatabase.h"
#include "api/EngineFlags.h"
#include "api/ProgressWindow.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"
#include "workarea/FileManager.h"

namespace testdb {

// The written file, removed with the object.
class CWrittenFile {
public:
    explicit CWrittenFile(CTestDatabase& db)
        : m_strPath(ferrox::Utf16ToUtf8(CFileManager().GetWorkFilePath(u""))) {
        EXPECT_TRUE(db.Write(m_strPath));
    }
    ~CWrittenFile() { std::filesystem::remove(m_strPath); }
    CWrittenFile(const CWrittenFile&) = delete;
    CWrittenFile& operator=(const CWrittenFile&) = delete;
    std::u16string GetPath() const { return ferrox::Utf8ToUtf16(m_strPath); }

private:
    std::string m_strPath;
};

struct STRecovery {
    std::unique_ptr<CSqlDataContainer> container = std::make_unique<CSqlDataContainer>();
    bool bParsed = false;

    CSqlObject* Find(const std::string& name) const {
        return container->m_pObjectList->SearchNode(ferrox::Utf8ToUtf16(name));
    }
    CSqlTable* Table(const std::string& name) const { return dynamic_cast<CSqlTable*>(Find(name)); }
    CSqlTable* TableById(uint32_t id) const {
        CSqlObject* head = container->m_pObjectList->m_pHead;
        return head ? dynamic_cast<CSqlTable*>(head->Search(id)) : nullptr;
    }
};

// Recovers the file with the 2000 or the 2005 catalog reader.
inline STRecovery Recover(const CWrittenFile& file, EVersion version) {
    STRecovery r;
    r.container->m_strFilePath = file.GetPath();
    CInterface2K::SetFileVersion(version == k2005);
    r.bParsed = CInterface2K().ParseFile(r.container.get());
    return r;
}

// Recovers the file with the catalog reader of 2008 and later.
inline STRecovery Recover2008(const CWrittenFile& file) {
    STRecovery r;
    r.container->m_strFilePath = file.GetPath();
    CInterface2K::SetFileVersion2008();
    r.bParsed = CInterface2K().ParseFile(r.container.get());
    return r;
}

inline bool IsUserTable(const CTestObject& o) {
    return dynamic_cast<const CTestTable*>(&o) && o.GetXType() == "U ";
}

// A catalog big enough that the column catalog spans several pages: 40 tables of 8 int
// columns, one row each.
inline void DescribeWideTables(CTestDatabase& db) {
    for (int t = 0; t < 40; ++t) {
        CTestTable& table = db.AddTable("T" + std::to_string(t));
        for (int c = 0; c < 8; ++c) table.Column("column_with_a_long_name_" + std::to_string(c), kInt);
        table.Row({t, 1, 2, 3, 4, 5, 6, 7});
    }
}

// Every table of DescribeWideTables came back with its columns and its row, under a
// placeholder name when the catalog of objects was lost.
inline void ExpectEveryWideTableWithItsRow(const CTestDatabase& db, const STRecovery& r, bool placeholders) {
    for (const auto& object : db.GetObjects()) {
        if (!IsUserTable(*object)) continue;
        SCOPED_TRACE(object->GetName());
        CSqlTable* table = r.TableById(object->GetId());
        ASSERT_NE(table, nullptr);
        if (placeholders) {
            EXPECT_EQ(table->GetName().rfind(u"RecTab##", 0), 0u);
        }
        EXPECT_EQ(table->m_pColumnList->GetItemCount(), 8);
        EXPECT_EQ(table->GetRecords(), 1u);
    }
}

// Raises the stop flag when a chosen position arrives.
class CStopAt : public CProgressWindow {
public:
    explicit CStopAt(int32_t position) : m_nStopAt(position) {}
    void SetRange(int32_t, int32_t) override {}
    void SetPos(int32_t pos) override {
        m_positions.push_back(pos);
        if (pos == m_nStopAt) ferrox::g_bStopParsing = true;
    }
    int32_t m_nStopAt;
    std::vector<int32_t> m_positions;
};

// The fields of a column every catalog reader takes as the writer wrote them; the numberings
// that differ between the catalogs are the caller's to check.
inline void ExpectColumnAsWritten(const CSqlColumn& c, const STTestColumn& wc) {
    EXPECT_EQ(ferrox::Utf16ToUtf8(c.GetColName()), wc.strName);
    EXPECT_EQ(c.GetDataType(), wc.type.nXType);
    EXPECT_EQ(c.GetUserDataType(), wc.type.nUserType);
    EXPECT_EQ(c.GetLength(), wc.type.nLength);
    EXPECT_EQ(c.GetPrecision(), wc.type.nPrec);
    EXPECT_EQ(c.GetScale(), wc.type.nScale);
    EXPECT_EQ(c.GetColId(), static_cast<uint32_t>(wc.nColId));
    EXPECT_EQ(c.GetXOffset(), wc.nXOffset);
    EXPECT_EQ(c.GetBitPos(), wc.nBitPos);
    EXPECT_EQ((c.GetTypeState() & 1) == 0, wc.bNullable);
    EXPECT_EQ(c.GetColDefId(), wc.nDefaultId);
    EXPECT_EQ(c.GetColRuleId(), wc.nRuleId);
    const STColumnIdentity id = c.GetColumnIdentity();
    EXPECT_EQ(id.bIsIdentity != 0, wc.bIdentity);
    if (wc.bIdentity) {
        EXPECT_EQ(ferrox::Utf16ToUtf8(id.strSeed), std::to_string(wc.nSeed));
        EXPECT_EQ(ferrox::Utf16ToUtf8(id.strIncrement), std::to_string(wc.nIncrement));
        EXPECT_FALSE(id.bValuesLost);
    }
}

}  // namespace testdb
