#pragma once
// A 2000 catalog too wrecked to describe its tables (a file cut before its syscolumns, say): the
// data pages of every user object no table of the catalog stands for become a placeholder table
// RecTab##Un with the object's id (its columns are inferred from its records later).
#include <cstddef>

class CSqlDataContainer;

namespace ferrox {

// The number of tables made.
size_t AdoptUnnamedObjects2000(CSqlDataContainer* container);

}  // namespace ferrox
