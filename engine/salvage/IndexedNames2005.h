#pragma once
// Names of objects whose sysschobjs row is lost with its data page: the first nonclustered
// index of sysschobjs (index id 2, keyed on nsclass, nsid and name) keeps each object's schema
// id and name beside its object id in its leaf rows, on pages of their own. Checked against the
// data rows of every 2005 and later file of the real-data folder.
#include <cstdint>
#include <map>
#include <string>

class CSqlDataContainer;

namespace ferrox::sys2005 {

struct STIndexedName {
    uint32_t nSchemaId = 0;
    std::u16string strName;
};

// Object id -> schema id and name, from the leaf pages of that index that the allocation maps
// mark in use. Empty when the file cannot be read.
std::map<uint32_t, STIndexedName> ReadIndexedNames(const std::u16string& filePath);

// Placeholder tables (RecTab##N, made for the columns of an object sysschobjs did not list)
// that have storage (a rowset, or a unit matched to them) and whose id the index names take
// that name and schema, with a report line, unless another object has the name; one of the sys
// schema becomes the internal table it is, no user table. The number named.
size_t NameLostTables(CSqlDataContainer* container);

// Schemas whose sysclsobjs row is lost while objects still name them: sysclsobjs' index on
// names (index id 2) keeps each schema's id and name in its leaf rows too. The number named.
size_t NameLostSchemas(CSqlDataContainer* container);

}  // namespace ferrox::sys2005
