#pragma once
// One index of a table as its catalog row describes it: every index of the table gets one,
// whether or not its key columns also carry it in their own index fields (a column has room
// for one index only, so those fields alone lose the others and the key order).
#include <cstdint>
#include <string>
#include <vector>

struct STSqlIndexKey {
    uint32_t nColId = 0;
    bool bDescending = false;
    // The key column's type and stored length as a 2000 index row copies them (0: not known):
    // what is still known of the column when its own definition is lost.
    uint8_t nType = 0;
    int16_t nLength = 0;
};

struct STSqlIndex {
    std::u16string strName;
    int32_t nIndexId = 0;
    // Status in the bits the script writer reads (0x1 ignore duplicate keys, 0x2 unique,
    // 0x100 pad index, 0x800 primary key, 0x1000 unique constraint, 0x1000000 no automatic
    // statistics recomputation); a 2005 catalog's own bits are converted to these.
    int32_t nStatus = 0;
    uint8_t nFillFactor = 0;
    bool bClustered = false;
    std::vector<STSqlIndexKey> keys;   // declared keys in key order
    std::vector<uint32_t> included;    // non-key columns carried in the leaf level
    // The kind of index: kClustered, kNonclustered, or another kind the server has (3 XML,
    // 4 spatial and later ones), scripted only where its statement is known.
    uint8_t nType = 0;  // 0: not said (read as clustered or nonclustered)
    // An index of another kind: its columns, whether or not they are keys (an XML index names
    // its xml column without a key ordinal).
    std::vector<uint32_t> columns;
    // Its rowset's compression (sysrowsets.cmprlevel, 2008 and later): 0 none, 1 row, 2 page.
    // A clustered index is the table's data and has the table's.
    uint8_t nCompression = 0;

    static constexpr uint8_t kClustered = 1;
    static constexpr uint8_t kNonclustered = 2;
    static constexpr uint8_t kXml = 3;

    static constexpr int32_t kIgnoreDupKey = 0x1;
    static constexpr int32_t kUnique = 0x2;
    static constexpr int32_t kPadIndex = 0x100;
    static constexpr int32_t kPrimaryKey = 0x800;
    static constexpr int32_t kUniqueConstraint = 0x1000;
    static constexpr int32_t kNoRecompute = 0x1000000;

    bool IsUnique() const { return (nStatus & kUnique) != 0; }
    bool IsPrimaryKey() const { return (nStatus & kPrimaryKey) != 0; }
    bool IsUniqueConstraint() const { return (nStatus & kUniqueConstraint) != 0; }
    bool IsConstraint() const { return IsPrimaryKey() || IsUniqueConstraint(); }
};
