#pragma once
// A layout laid out as a server lays out a new table (DerivedLayout) is a guess of the places a
// table's columns take in its records; the records themselves say whether it holds: their fixed
// part ends where its fixed columns end, their column and variable counts are its own, no NOT
// NULL column is NULL, and every variable value fits its column. A layout the records
// contradict is never used: the columns in column id order, then the places the records
// suggest for the columns the catalog defines, and failing both, columns inferred from the
// records take its place.
#include "catalog/SqlTable.h"

class CSqlDataContainer;

namespace ferrox {

enum class ELayoutCheck { kFits, kColumnOrder, kFromRecords, kContradicted };

// Checks the laid-out places of a table whose storage is known against its records and mends
// them as above; kContradicted leaves the table without columns (they are inferred later) and
// says so in its fallbacks.
ELayoutCheck CheckLaidOutLayout(const CSqlDataContainer& container, CSqlTable* table, bool types2008);

}  // namespace ferrox
