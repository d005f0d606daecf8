#pragma once
// Where a table's columns lie in its records when the catalog tables that say so
// (sysrowsetcolumns and syshobtcolumns, or sysrscols) are lost: the layout a server gives a
// table created in one go, worked out from the column list alone.
#include "catalog/SqlTable.h"

namespace ferrox {

// True when a stored (not computed) column of the table was not placed by the catalog (its
// physical column id is 0).
bool NeedsDerivedLayout(const CSqlTable& table);

// In physical order (a clustered table's key columns first, then column id order, with the
// places of dropped columns kept): fixed-length columns one after the other from offset 4, bit
// columns eight to a shared byte, variable-length columns numbered -1, -2 … in the variable
// part; the null bit and physical id of each column its position. A dropped fixed-length
// column, or an altered one, makes this wrong for the columns after it, which is still better
// than no layout at all.
// keysFirst false: every column in column id order, as a table whose clustered index came after
// its rows (or a file upgraded from 2000) keeps them.
void DeriveLayout(CSqlTable* table, bool keysFirst = true);

}  // namespace ferrox
