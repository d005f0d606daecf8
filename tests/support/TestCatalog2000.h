#pragma once
// The SQL Server 2000 catalog of a test database: sysobjects (id 1), sysindexes (2),
// syscolumns (3) and syscomments (6), in the record layouts a 2000 server writes (see the
// comment of TestDatabase.h for the real pages they were compared with); systypes (4),
// sysreferences (14) and sysusers (10) when the description has types, keys or schemas.
#include <cstdint>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "TestRecord.h"

namespace testdb {

// One column of a system table as syscolumns describes it.
struct STSysColumn {
    const char* pszName;
    uint8_t nXType;
    uint16_t nUserType;
    int16_t nLength;
    int16_t nXOffset;  // > 0 fixed offset in the record, -k the k-th variable column
};

// The built-in layouts, in column id order.
const std::vector<STSysColumn>& SysObjectsLayout();
const std::vector<STSysColumn>& SysColumnsLayout();
const std::vector<STSysColumn>& SysIndexesLayout();
const std::vector<STSysColumn>& SysCommentsLayout();
const std::vector<STSysColumn>& SysTypesLayout();
const std::vector<STSysColumn>& SysReferencesLayout();
const std::vector<STSysColumn>& SysUsersLayout();

// Field values shared by the catalog writers: a 6-byte page pointer (its file, 0 for page 0),
// a name as UTF-16LE, a text as 8-bit (Windows-1252) characters, and the identity value of a
// column: three values of its width (current, increment, seed), then the flag byte.
Bytes CatalogPagePointer(uint32_t page, uint16_t file = 1);
Bytes CatalogName(const std::string& utf8);
Bytes CatalogNarrow(const std::string& utf8);
Bytes IdentityBytes(const STTestColumn& column, uint64_t rows, uint8_t flag);

constexpr uint32_t kSysObjectsId = 1;
constexpr uint32_t kSysIndexesId = 2;
constexpr uint32_t kSysColumnsId = 3;
constexpr uint32_t kSysCommentsId = 6;
constexpr uint32_t kSysTypesId = 4;
constexpr uint32_t kSysReferencesId = 14;
constexpr uint32_t kSysUsersId = 10;  // written only when the description adds schemas

// A record of a system table built by column name: fixed columns at their layout offsets,
// variable ones in layout order.
class CSysRecord {
public:
    CSysRecord(const std::vector<STSysColumn>& layout, uint16_t columnCount);
    CSysRecord& SetInt(const char* column, int64_t value);
    CSysRecord& SetBytes(const char* column, const Bytes& value, bool complex = false);
    CSysRecord& SetNull(uint16_t columnOrder);  // for columns past the layout (N > layout)
    Bytes Build() const;

private:
    const STSysColumn* Find(const char* column, size_t* index) const;

    const std::vector<STSysColumn>& m_layout;
    STRecordPlan m_recordPlan;
    std::vector<STVarValue> m_vars;
    std::vector<bool> m_varSet;
};

class CCatalogWriter2000 : public ICatalogWriter {
public:
    void AssignStorage(CTestDatabase& db) override;
    void WriteCatalog(CTestDatabase& db) override;

private:
    std::vector<Bytes> ObjectRows(CTestDatabase& db);
    std::vector<Bytes> ColumnRows(CTestDatabase& db);
    std::vector<Bytes> IndexRows(CTestDatabase& db);
    std::vector<Bytes> CommentRows(CTestDatabase& db);
    std::vector<Bytes> TypeRows(CTestDatabase& db);
    std::vector<Bytes> ReferenceRows(CTestDatabase& db);
    std::vector<Bytes> UserRows(CTestDatabase& db);

    std::vector<Bytes> m_statBlobs;  // text pointers of statistics rows, made once
};

}  // namespace testdb
