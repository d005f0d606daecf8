#include "catalog2000/SqlTableParser.h"

// The catalog readers are not in place yet: no catalog can be rebuilt.
bool CSqlTableParser::ParseCatalog(CSqlDataContainer* container) { return false; }
