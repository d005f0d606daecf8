#pragma once
// Names of tables whose sysobjects row is lost with its data page: sysobjects' nonclustered index
// on names (index id 2, keyed on name and uid) keeps each object's owner and name beside its id
// in its leaf rows, on pages of their own. Checked against the data rows of every 2000 file of
// the real-data folder.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CSqlDataContainer;

namespace ferrox::sys2000 {

struct STIndexedName2000 {
    int16_t nOwnerId = 0;
    std::u16string strName;
};

// Object id -> owner and name, from the leaf pages of that index that the allocation maps mark
// in use. An id that two rows give different names is left out. Empty when the file cannot be read.
std::map<uint32_t, STIndexedName2000> ReadIndexedNames2000(const std::u16string& filePath);

// Placeholder tables (RecTab##..., made for an object sysobjects did not list) that have pages
// and whose id the index names take that name and owner, with a report line, unless another
// object has the name. The number named.
size_t NameLostTables2000(CSqlDataContainer* container);

}  // namespace ferrox::sys2000
