#pragma once
// A layout laid out as a server lays out a new table (DerivedLayout) is a guess of the places a
// table's columns take in its records; the records themselves say whether it holds: their fixed
// part ends where its fixed columns end, their column and variable counts are its own, no NOT
// NULL column is NULL, and every variable value fits its column. A layout the records
// contradict is never used: the columns in the other order (column id order for one laid out
// with its clustered keys first, and the other way round), then the places the records suggest
// for the columns the catalog defines, and failing both, columns inferred from the records take
// its place.
#include "catalog/SqlTable.h"

class CSqlDataContainer;

namespace ferrox {

enum class ELayoutCheck { kFits, kOtherOrder, kFromRecords, kContradicted };

// Checks the laid-out places of a table whose storage is known against its records and mends
// them as above; kContradicted leaves the table without columns (they are inferred later) and
// says so in its fallbacks.
// keysFirst: the order the places were laid out in.
ELayoutCheck CheckLaidOutLayout(const CSqlDataContainer& container, CSqlTable* table, bool types2008, bool keysFirst);

}  // namespace ferrox
