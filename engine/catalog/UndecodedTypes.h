#pragma once
// Columns whose values this program cannot decode (a type of a later server, json, a vector of
// an element type it does not know) are not dropped and not guessed at: they are read and
// written as varbinary, their bytes exact, and each table names them in its report.
#include <string>

#include "catalog/SqlColumn.h"
#include "catalog/SqlDataContainer.h"

namespace ferrox {

// The name of a storage type for messages: "json (244)", "storage type 250".
std::string NameOfUndecodedType(uint8_t type);

// Turns every such column of the user tables into varbinary (of its length; max when it had
// none or a longer one), keeping its own type in its traits, and adds the table's fallback.
// Run once the catalog is read and before any row is decoded.
void SetAsideUndecodedTypes(CSqlDataContainer* container);

}  // namespace ferrox
