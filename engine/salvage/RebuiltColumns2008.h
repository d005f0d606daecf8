#pragma once
// Tables whose column definitions (their syscolpars rows) are lost while their rowset's column
// rows survive: each sysrscols row keeps the column's type in its type info field (a 2005
// file's syshobtcolumns row in fields of its own, with the collation), so the columns come
// back typed, under their column ids as names (Column1, Column2 ...), nullable (but for a
// primary key's) and, from sysrscols, in the database's collation. Only types checked against
// the column definitions of real files are taken; a table holding any other keeps no rebuilt
// columns (its columns are then inferred from its records).
#include <cstdint>
#include <vector>

#include "catalog/SqlTable.h"

namespace ferrox::sys2008 {

// Rows of higher column ids (0x04000001 in sysrscols, 65536 in a 2005 file's syshobtcolumns)
// are the server's own, for places an altered column left behind: no column of the table.
constexpr uint32_t kLastColumnId = 0xFFFF;

struct STTypeInfo {
    uint8_t nType = 0;
    int16_t nLength = 0;
    uint8_t nPrecision = 0;
    uint8_t nScale = 0;
    int32_t nCollationId = 0;  // 0: the database's
};

// One sysrscols row of a table's data rowset (or, in a 2005 file, one syshobtcolumns row,
// whose type comes in fields of its own: bTyped).
struct STRowsetColumn {
    uint32_t nColId = 0;
    int32_t nPhysicalId = 0;
    uint32_t nTypeInfo = 0;
    int16_t nOffset = 0;
    int16_t nNullBit = 0;
    uint8_t nBitPos = 0;
    bool bTyped = false;
    STTypeInfo type;
};

// The column type a type info value gives; false for a type not known to be read right.
bool DecodeTypeInfo(uint32_t typeInfo, STTypeInfo& out);
// The bytes a value of the type takes in a record's fixed part; -1 when that cannot be told.
int16_t FixedBytesOfTypeInfo(uint32_t typeInfo);

// Gives a table that has no columns the ones its rowset rows describe, placed as those rows
// say. False, leaving the table as it was, when any row holds a type DecodeTypeInfo refuses
// (for typed rows: a type it does not know).
bool RebuildColumns(CSqlTable* table, std::vector<STRowsetColumn> rows);
// The same for a table that kept some of its columns: the rows are those of the columns it
// lacks, which are added beside the others.
bool AddLostColumns(CSqlTable* table, std::vector<STRowsetColumn> rows);

}  // namespace ferrox::sys2008
