#include "catalog2005/SqlTableParser2005.h"

// The catalog readers are not in place yet: no catalog can be rebuilt.
bool CSqlTableParser2005::ParseCatalog(CSqlDataContainer* container) { return false; }
