#pragma once
// Tables whose column definitions (their syscolpars rows) are lost while their rowset's column
// rows in sysrscols survive: each of those rows keeps the column's type in its type info field,
// so the columns come back typed, under their column ids as names (Column1, Column2 ...),
// nullable (but for a primary key's) and in the database's collation. Only types whose type
// info was checked against the column definitions of real files are taken; a table holding
// any other keeps no rebuilt columns (its columns are then inferred from its records).
#include <cstdint>
#include <vector>

#include "catalog/SqlTable.h"

namespace ferrox::sys2008 {

// One sysrscols row of a table's data rowset.
struct STRowsetColumn {
    uint32_t nColId = 0;
    int32_t nPhysicalId = 0;
    uint32_t nTypeInfo = 0;
    int16_t nOffset = 0;
    int16_t nNullBit = 0;
    uint8_t nBitPos = 0;
};

struct STTypeInfo {
    uint8_t nType = 0;
    int16_t nLength = 0;
    uint8_t nPrecision = 0;
    uint8_t nScale = 0;
};

// The column type a type info value gives; false for a type not known to be read right.
bool DecodeTypeInfo(uint32_t typeInfo, STTypeInfo& out);

// Gives a table that has no columns the ones its rowset rows describe, placed as those rows
// say. False, leaving the table as it was, when any row holds a type DecodeTypeInfo refuses.
bool RebuildColumns(CSqlTable* table, std::vector<STRowsetColumn> rows);

}  // namespace ferrox::sys2008
