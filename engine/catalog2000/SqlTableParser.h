#pragma once
#include <set>
// Rebuilds the catalog of a SQL Server 2000 file from sysobjects, syscolumns, sysindexes and
// syscomments, without help from the catalog itself: each system table is found by a scan of
// page headers, decoded into a record store file, and read back into catalog objects.
#include <cstdint>
#include <string>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog2000/PageChain.h"

class CSqlTableParser {
public:
    CSqlTableParser() = default;
    virtual ~CSqlTableParser() = default;

    // Progress positions 0..8 go to the container's progress window. False when the
    // container is null, when stopped, or when syscolumns cannot be read. Without sysindexes
    // rows every table is found through the IAM chains of its object id.
    bool ParseCatalog(CSqlDataContainer* container);

    // System table readers: build the pseudo table, find and decode its pages, run its builder.
    bool LoadSysObjects(CSqlDataContainer* container);
    bool LoadSysColumns(CSqlDataContainer* container);
    bool LoadSysIndexes(CSqlDataContainer* container);
    // True unless stopped on entry, whatever its builder found.
    bool LoadSysComments(CSqlDataContainer* container);
    // Foreign keys and user types; a file without them (or with them lost) still recovers,
    // so both are true unless stopped on entry.
    bool LoadSysReferences(CSqlDataContainer* container);
    bool LoadSysTypes(CSqlDataContainer* container);
    // Owner names; objects whose owner is lost are scripted under a placeholder schema.
    bool LoadSysUsers(CSqlDataContainer* container);
    // Read only when a table lies on another filegroup than PRIMARY: the names its script gives.
    bool LoadSysFileGroups(CSqlDataContainer* container);

    // Append the built-in layout columns; false only for a null table or when stopped.
    bool DescribeSysObjects(CSqlTable* table);
    bool DescribeSysColumns(CSqlTable* table);
    bool DescribeSysIndexes(CSqlTable* table);
    bool DescribeSysComments(CSqlTable* table);
    bool DescribeSysReferences(CSqlTable* table);
    bool DescribeSysTypes(CSqlTable* table);
    bool DescribeSysUsers(CSqlTable* table);
    bool DescribeSysFileGroups(CSqlTable* table);

    ferrox::STPageId LocateFirstPage(uint16_t headerWord, uint32_t objectId, const std::u16string& filePath) {
        return ferrox::LocateFirstPage(headerWord, objectId, filePath);
    }
    bool CollectPageChain(CSqlTable* table, const std::u16string& filePath) {
        return ferrox::CollectPageChain(table, filePath);
    }

    // Catalog builders: each reads the pseudo table's record store file. True at its end;
    // false when stopped or when the file cannot be opened.
    bool BuildObjects(CSqlDataContainer* container, CSqlTable* sysObjects);
    bool BuildColumns(CSqlDataContainer* container, CSqlTable* sysColumns);
    bool BuildIndexes(CSqlDataContainer* container, CSqlTable* sysIndexes);
    bool BuildModuleTexts(CSqlDataContainer* container, CSqlTable* sysComments);
    bool BuildForeignKeys(CSqlDataContainer* container, CSqlTable* sysReferences);
    bool BuildUserTypes(CSqlDataContainer* container, CSqlTable* sysTypes);
    bool BuildUsers(CSqlDataContainer* container, CSqlTable* sysUsers);
    bool BuildFileGroups(CSqlDataContainer* container, CSqlTable* sysFileGroups);
    // Every user table whose sysindexes row of its rows (index id 0 or 1) is lost is marked so,
    // and takes the head of an IAM chain of its id whose pages hold the most of its data pages
    // (none when no chain maps any: an index's chain maps index pages only); its data pages are
    // then also found by their headers.
    bool AssignFirstIAMPages(CSqlDataContainer* container);

private:
    using DescribeFn = bool (CSqlTableParser::*)(CSqlTable*);
    using BuildFn = bool (CSqlTableParser::*)(CSqlDataContainer*, CSqlTable*);
    bool LoadSystemTable(CSqlDataContainer* container, const char16_t* name, uint32_t id,
                         DescribeFn describe, BuildFn build);

    int16_t m_nPageSize = 8192;
    // Tables a sysindexes row of their rows placed.
    std::set<uint32_t> m_locatedTables;
};
