#pragma once
// Display names of the storage type codes and of the object type codes of a catalog.
#include <cstdint>
#include <string>

namespace tarnwick {

// "int", "varchar", …; an unknown code gives "type N" so nothing is hidden.
std::string GetStorageTypeName(uint8_t code);
// "view", "procedure", …; an unknown code gives the code itself in quotes.
std::string GetObjectTypeName(const std::u16string& code);

}  // namespace tarnwick
