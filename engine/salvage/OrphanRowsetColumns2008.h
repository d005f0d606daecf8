#pragma once
// Tables that lost their column definitions and their rowset's catalog row (sysrowsets, and
// with it the tie of sysrscols rows to them) while the rowset's column rows survive: those rows
// name a rowset no catalog row names any more, and they still give the columns' types and
// places. A table whose columns were only inferred from its records takes the columns of the
// one such rowset whose layout every sampled record of its pages fits, when no other table's
// records fit it too.
#include <cstdint>
#include <map>
#include <vector>

#include "salvage/RebuiltColumns2008.h"

class CSqlDataContainer;

namespace ferrox::sys2008 {

// Leaf-level column rows of rowsets that no sysrowsets row names, by rowset id.
using OrphanRowsetColumns = std::map<uint64_t, std::vector<STRowsetColumn>>;

// The first rowset id of a user table's (and an index's) rowset: lower ones are the system tables'.
constexpr uint64_t kFirstUserRowsetId = uint64_t(256) << 48;

// The number of tables given columns so.
size_t GiveOrphanRowsetColumns(CSqlDataContainer* container, const OrphanRowsetColumns& orphans);

}  // namespace ferrox::sys2008
