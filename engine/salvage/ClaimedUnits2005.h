#pragma once
// Tables that lost both their storage rows (sysallocunits, sysrowsets) and their column rows
// (syscolpars, sysrscols): no layout is left to match their allocation unit by, so the unit
// came back as a placeholder whose columns were guessed from its records. What the catalog
// still says of the table's columns (ColumnFacts: a foreign key's type, a default's kind, the
// highest column id any key names) is held against each such unit; a unit that agrees with
// exactly one table, which agrees with no other unit, is that table's.
#include <cstddef>

class CSqlDataContainer;

namespace ferrox::sys2005 {

// The number of placeholder units given to their tables.
size_t ClaimUnitsByColumnFacts(CSqlDataContainer* container, bool types2008);

// Once every unit that could be matched was: each table still without storage whose rows the
// catalog does not say were none gets a loss line of its own, so that its empty export is
// never read as a table without rows. The number of tables named.
size_t NoteTablesWithoutStorage(CSqlDataContainer* container);

}  // namespace ferrox::sys2005
