#pragma once
// Facts of the boot page (page 9) the catalog readers need beside the system tables.
#include <cstdint>
#include <string>

namespace ferrox {

// The database's default collation id from the boot page's first record; 0 when the page or
// its record cannot be read.
int32_t ReadDatabaseCollation(const std::u16string& filePath);

}  // namespace ferrox
