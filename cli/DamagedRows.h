#pragma once
// The rows of a table that lost values to damage, as the report names them: by their place
// among the table's rows (the row of its data file, its CSV file and its SQLite table) and by
// their primary key's values where the table has a primary key.
#include <string>
#include <vector>

class CSqlTable;

namespace tarnwick {

// One line per row, in row order: "row 3 (CategoryID 3): Picture: page 173 is zeroed or
// overwritten; written as NULL". The table's rows are read from its record store for the keys;
// a store that cannot be read gives the lines without them.
std::vector<std::string> DescribeDamagedRows(const CSqlTable& table);

}  // namespace tarnwick
