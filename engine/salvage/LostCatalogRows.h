#pragma once
// Catalog rows a page's damage took (the records of a system table that lay on damaged bytes):
// the object a lost column row described is one of the objects whose rows lie beside it in key
// order, and each such table is told that a column definition of it may be lost.
#include <cstddef>

class CSqlDataContainer;

namespace ferrox::salvage {

// For every lost row of syscolumns (2000) or syscolpars (2005 and later), a loss line at each
// user table beside it. How many tables were named.
size_t NameTablesBesideLostColumnRows(CSqlDataContainer* container);

}  // namespace ferrox::salvage
