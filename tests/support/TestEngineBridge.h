#pragma once
// Hands a writer-made table to the engine without going through the catalog readers: a
// CSqlTable with the table's id, name, type, column list (as syscolumns would describe it)
// and first IAM page, for decoder tests and benchmarks.
#include <memory>

#include "TestDatabase.h"
#include "catalog/SqlTable.h"

namespace testdb {

// Call after CTestDatabase::Build. The page list is left empty (the IAM reader fills it).
std::unique_ptr<CSqlTable> MakeEngineTable(const CTestTable& table);

}  // namespace testdb
