#pragma once
// Rebuilds the catalog of a SQL Server 2005 file from its nine system base tables. Each system
// table is decoded into a record store file through a pseudo table with a built-in layout;
// a builder then turns its rows into catalog objects, joined through 64-bit rowset ids.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "salvage/OrphanRowsetColumns2008.h"

class CSqlTableParser2005 {
public:
    CSqlTableParser2005() = default;
    virtual ~CSqlTableParser2005() = default;

    // Steps 0..13 go to the container's progress window. False when the container is null,
    // when stopped, or when syscolpars yields nothing (no table could be described).
    bool ParseCatalog(CSqlDataContainer* container);

    // The nine readers, in the order ParseCatalog runs them; each returns its builder's
    // result, except LoadSysObjValues, which is always true. The three a later catalog reads
    // differently are virtual; ParseCatalog reaches the overrides through its step table.
    bool LoadSysSchObjs(CSqlDataContainer* container);
    virtual bool LoadSysRowsets(CSqlDataContainer* container);
    bool LoadSysColPars(CSqlDataContainer* container);
    virtual bool LoadSysRowsetColumns(CSqlDataContainer* container);
    virtual bool LoadSysHobtColumns(CSqlDataContainer* container);
    // Whether the file's server knows the types that came with 2008 (date and the others).
    virtual bool HasTypes2008() const { return false; }
    bool LoadSysAllocUnits(CSqlDataContainer* container);
    bool LoadSysIsCols(CSqlDataContainer* container);
    bool LoadSysIdxStats(CSqlDataContainer* container);
    bool LoadSysObjValues(CSqlDataContainer* container);
    // Foreign keys, user types and the tools' marks on their own objects, read in the idle
    // steps after sysidxstats; the recovery goes on without them.
    bool LoadSysSingleObjRefs(CSqlDataContainer* container);
    bool LoadSysScalarTypes(CSqlDataContainer* container);
    bool LoadSysXProps(CSqlDataContainer* container);
    // Schema names (sysclsobjs class 50), read in the last idle step.
    bool LoadSysClsObjs(CSqlDataContainer* container);

    // True when the file opens and the page's header word equals headerWord. With
    // systemOwned, the page must also belong to a system base table (allocation-unit top
    // bits at header offset 6 below 256).
    bool CheckPageType(uint16_t headerWord, ferrox::STPageId page, const std::u16string& filePath,
                       bool systemOwned = false);
    // Appends, in file order, every non-empty data page of a system base table whose header
    // names objectId. False when stopped or when the file cannot be opened.
    bool CollectObjectPages(CSqlTable* table, uint32_t objectId, const std::u16string& filePath);

    // Builders: true at the end of the record store file, false when stopped or when the
    // record store file cannot be opened.
    bool BuildSchObjs(CSqlDataContainer* container, CSqlTable* table);
    bool BuildRowsets(CSqlDataContainer* container, CSqlTable* table);
    bool BuildColPars(CSqlDataContainer* container, CSqlTable* table);
    bool BuildRowsetColumns(CSqlDataContainer* container, CSqlTable* table);
    bool BuildHobtColumns(CSqlDataContainer* container, CSqlTable* table);
    bool BuildAllocUnits(CSqlDataContainer* container, CSqlTable* table);
    bool BuildIsCols(CSqlDataContainer* container, CSqlTable* table);
    bool BuildIdxStats(CSqlDataContainer* container, CSqlTable* table);
    bool BuildObjValues(CSqlDataContainer* container, CSqlTable* table);
    bool BuildSingleObjRefs(CSqlDataContainer* container, CSqlTable* table);
    bool BuildScalarTypes(CSqlDataContainer* container, CSqlTable* table);
    bool BuildXProps(CSqlDataContainer* container, CSqlTable* table);
    bool BuildClsObjs(CSqlDataContainer* container, CSqlTable* table);

protected:
    using BuilderFn = bool (CSqlTableParser2005::*)(CSqlDataContainer*, CSqlTable*);
    // Layout, page chain from the located head, decode, build; the pseudo table is
    // destroyed with its record store file before returning.
    bool LoadSystemTable(CSqlDataContainer* container, const char16_t* name, uint32_t objectId,
                         bool (*describe)(CSqlTable*), BuilderFn builder);
    // firstPageLost: the table's first page was not found, its pages came from its allocation
    // map and page headers. brokenLink: a page its chain named that is no data page.
    bool DecodeAndBuild(CSqlDataContainer* container, CSqlTable* table, BuilderFn builder, bool firstPageLost = false,
                        ferrox::STPageId brokenLink = {});
    // User tables whose columns the column-layout tables placed none of (those tables lost or
    // unreadable) take the layout of a table created in one go.
    void DeriveLostLayouts(CSqlDataContainer* container);
    // A table whose columns a builder rebuilt from its rowset's column rows (its column
    // definitions lost) keeps them only when every record of its pages parses under them;
    // otherwise it loses them again, and its columns are inferred from its records.
    void NoteRebuiltColumns(uint32_t tableId, bool partly = false) {
        m_rebuiltColumns.insert(tableId);
        if (partly) m_partlyRebuilt.insert(tableId);
    }
    // Heap or clustered rowsets of objects neither sysschobjs nor syscolpars describes become
    // placeholder tables without columns, so the later tables can still give them columns
    // (sysrscols), storage (sysallocunits) and a name (sysschobjs' index on names).
    void AdoptOrphanRowsets(CSqlDataContainer* container);
    void ConfirmRebuiltColumns(CSqlDataContainer* container);
    // Once the tables' storage is known: every laid-out layout is held against its table's
    // records (CheckedLayout) before it is used.
    void CheckLaidOutLayouts(CSqlDataContainer* container);
    // Placeholder tables that sysobjvalues gives a module text, or whose identity column has no
    // seed (a view's or a function's columns, whose sysschobjs row is lost), are no tables: they
    // are dropped before any unit is matched, so that they never compete with the tables whose
    // columns they repeat.
    void DropModulePlaceholders(CSqlDataContainer* container);
    // Column rows of rowsets no sysrowsets row names (a builder of 2008 and later keeps them):
    // a table whose columns were only inferred may be theirs.
    ferrox::sys2008::OrphanRowsetColumns m_orphanRowsetColumns;
    std::set<uint64_t> m_listedRowsets;  // every rowset id sysrowsets lists, indexes' too

private:
    // Heap or clustered rowsets of objects that sysschobjs did not describe: a placeholder
    // table made for their columns takes them, so a lost sysschobjs still yields the rows.
    struct STOrphanRowset {
        uint64_t nRowsetId = 0;
        uint64_t nRows = 0;
        CSqlTable::ECompression eCompression = CSqlTable::kNone;
    };
    std::unordered_map<uint32_t, STOrphanRowset> m_orphanRowsets;

    // sysiscols rows by (object id, index id), kept until sysidxstats says which are indexes.
    struct STIndexColumn {
        int32_t nSubId = 0;
        uint32_t nColId = 0;
        uint32_t nStatus = 0;
        uint8_t nKeyOrdinal = 0;
    };
    std::map<std::pair<uint32_t, int32_t>, std::vector<STIndexColumn>> m_indexColumns;
    // Table type id -> table-type object id, from syssingleobjrefs, read before the types.
    std::map<uint32_t, uint32_t> m_tableTypeObjects;
    void AddToIndexList(CSqlTable* owner, int32_t indexId, const std::u16string& name, int32_t status,
                        uint8_t fillFactor, uint8_t type);

    std::set<uint32_t> m_moduleTables;  // placeholder tables that are a view's or a function's columns
    std::set<uint32_t> m_rebuiltColumns;
    std::set<uint32_t> m_laidOut;  // tables whose places were laid out as a server lays out a new table
    bool m_bLaidOutKeysFirst = true;  // with clustered keys first (not in a file a 2000 server created)
    std::set<uint32_t> m_partlyRebuilt;  // tables that kept some columns of their own
    // Rowsets of objects sysschobjs names (of any kind: tables, indexed views, internal tables)
    // and their allocation units: units no placeholder table may take.
    std::set<uint64_t> m_knownRowsets;
    // The compression of every nonclustered index's rowset, by (object id, index id).
    std::map<std::pair<uint32_t, int32_t>, uint8_t> m_indexCompression;
    // The rowsets of tables' later partitions: the table and the partition's place in its list.
    std::map<uint64_t, std::pair<CSqlTable*, size_t>> m_partitionRowsets;
    std::set<uint64_t> m_knownUnits;
    // Table id -> physical column id -> column id, from the sysrowsetcolumns rows of tables
    // syscolpars gave no column, for the columns syshobtcolumns rebuilds (2005 files).
    std::map<uint32_t, std::map<int32_t, uint32_t>> m_lostColumnIds;

    int16_t m_nPageSize = 8192;
};
