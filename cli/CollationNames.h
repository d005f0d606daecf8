#pragma once
// The name of a collation from the 32-bit id the catalog stores with a character column or
// type. The table and the id's layout live with the engine (platform/Collations.h), which
// also knows each collation's code page; the command line only needs the name.
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

// Empty for an id whose collation the table does not know, rather than a guessed name.
std::optional<std::string> GetCollationName(int32_t collationId);

}  // namespace tarnwick
