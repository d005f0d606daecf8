/*
 * Turns the description of a test database into rows of the 2005-style system base tables and has
 * CTestDatabase place them on pages. AssignStorage must run before WriteCatalog: it numbers the
 * allocation units and rowsets of the user tables and keeps the ids in m_storage, where the row
 * builders look them up by table id. Tables() pairs layouts with builders; WriteCatalog runs them,
 * adds tables that just some descriptions need, and leaves sysallocunits to the end because its
 * rows tell where the others landed. Rows of different tables join on shared object, column,
 * physical column and rowset ids, so the builders must derive these alike.
 */
#include "TestCatalog2005.h"

#include <algorithm>

#include "TestFileCatalog.h"
#include "TestRecord.h"
#include "catalog/FileCatalogFormat.h"

namespace testdb {

namespace {

constexpr uint32_t kCharCollation = 0xD024;
// The sense is reversed against the description: the bit is set when bNullable is false.
constexpr int32_t kColParsNotNull = 0x1;
constexpr int32_t kColParsIdentity = 0x4;
constexpr int32_t kColParsSparse = 0x1000000;     // sys.columns.is_sparse
constexpr int32_t kColParsColumnSet = 0x2000000;  // sys.columns.is_column_set
// 2016 and later, as the server's own sys.columns reads syscolpars.status: computed (a graph
// table's pseudo columns too), HIDDEN, a temporal period's ROW START and ROW END.
constexpr int32_t kColParsComputed = 0x10;
constexpr int32_t kColParsHidden = 0x2000;
constexpr uint32_t kColParsRowStart = 0x10000000;
constexpr uint32_t kColParsRowEnd = 0x20000000;
constexpr uint8_t kGeneratedRowStart = 1;
constexpr uint8_t kGeneratedRowEnd = 2;
// sysobjvalues classes of column properties (objid the table, subobjid the column): how the
// server generates the column past a period, its graph part, a vector's size and element type.
constexpr uint8_t kGeneratedAlwaysClass = 119;
constexpr uint8_t kGraphColumnClass = 128;
constexpr uint8_t kVectorPropertyClass = 183;

// Folds the column's flags into one status word. A NOT NULL identity column gives 0x1 | 0x4 = 0x5;
// a nullable hidden ROW START column gives 0x2000 | 0x10000000 = 0x10002000. An nGeneratedAlways
// above 2 sets no bit here; ObjValuesRows writes it as a property row instead.
int64_t ColParsStatus(const STTestColumn& c) {
    uint32_t status = (c.bNullable ? 0 : kColParsNotNull) | (c.bIdentity ? kColParsIdentity : 0) |
                      (c.bSparse ? kColParsSparse : 0) | (c.bColumnSet ? kColParsColumnSet : 0) |
                      (c.bVirtual ? kColParsComputed : 0) | (c.bHidden ? kColParsHidden : 0);
    if (c.nGeneratedAlways == kGeneratedRowStart) status |= kColParsRowStart;
    if (c.nGeneratedAlways == kGeneratedRowEnd) status |= kColParsRowEnd;
    return static_cast<int32_t>(status);
}
// sysrowsetcolumns numbers a dropped physical column from here on, past every column id.
constexpr int32_t kDroppedRowsetColumnBase = 65536;
constexpr int32_t kSysSchemaId = 4;
// sysschobjs.status of system base tables and of user objects, as found on real rows.
constexpr int32_t kSystemObjectStatus = 0xE0001;
constexpr int32_t kUserObjectStatus = 0xE0000;
constexpr uint8_t kObjectClass = 1;         // pclass / ownertype: an object
constexpr uint8_t kModuleTextClass = 1;     // sysobjvalues.valclass of a module definition
// sysclsobjs classes of data spaces (filegroups, partition schemes) and partition functions.
constexpr uint8_t kDataSpaceClass = 31;
constexpr uint8_t kPartitionFunctionClass = 30;
constexpr uint16_t kFirstDbiVersion2008 = 655;
// Also the type IdxStatsRows leaves on a statistics row, which has no rowset; a heap row is told
// from it by its index id 0.
constexpr uint8_t kHeapIndexType = 0;
constexpr uint8_t kClusteredIndexType = 1;
constexpr uint8_t kNonclusteredIndexType = 2;
// Status bits found on real rows (Subtext's subtext_Config): every index row of sysidxstats
// carries 0x3 beside its own bits, a statistics row 0x2002 (of which the index status keeps
// none); sysiscols marks an index key 0x3 and a statistics column 0x1, with key ordinal 0.
constexpr uint32_t kIndexBaseStatus = 0x3;
constexpr uint32_t kStatisticsStatus = 0x2002;
constexpr int32_t kIndexKeyColumn = 0x3;
constexpr int32_t kStatisticsColumn = 0x1;
// sysobjvalues rows of a table's indexes and statistics, which hold no module text.
constexpr uint8_t kIndexValueClass = 60;
const Bytes kIndexValue = {0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
// The first number of user allocation units and rowsets; the small numbers collide with the
// ids of system base tables in page headers, as they do in real files.
constexpr uint32_t kFirstUserNumber = 4;
constexpr uint8_t kMaxValueRoot = 4;
constexpr int32_t kCreateDay = 38700;       // 2005-12-15
constexpr int32_t kCreateTicks = 9000000;

// In these layouts the place in the list is the column id, since ColParsRows numbers the entries
// from 1, so inserting an entry in the middle renumbers those after it. Fixed columns are packed
// from offset 4 without gaps: id takes 4 to 7, nsid starts at 8, nsclass at 12, status at 13.
// Changing a length means moving the later offsets too.
const std::vector<STSysColumn> g_schObjs = {
    {"id", 56, 56, 4, 4},        {"name", 231, 256, 256, -1},  {"nsid", 56, 56, 4, 8},
    {"nsclass", 48, 48, 1, 12},  {"status", 56, 56, 4, 13},    {"type", 175, 175, 2, 17},
    {"pid", 56, 56, 4, 19},      {"pclass", 48, 48, 1, 23},    {"intprop", 56, 56, 4, 24},
    {"created", 61, 61, 8, 28},  {"modified", 61, 61, 8, 36},
};
const std::vector<STSysColumn> g_rowsets = {
    {"rowsetid", 127, 127, 8, 4}, {"ownertype", 48, 48, 1, 12}, {"idmajor", 56, 56, 4, 13},
    {"idminor", 56, 56, 4, 17},   {"numpart", 56, 56, 4, 21},   {"status", 56, 56, 4, 25},
    {"fgidfs", 52, 52, 2, 29},    {"rcrows", 127, 127, 8, 31},
};
const std::vector<STSysColumn> g_colPars = {
    {"id", 56, 56, 4, 4},           {"number", 52, 52, 2, 8},    {"colid", 56, 56, 4, 10},
    {"name", 231, 256, 256, -1},    {"xtype", 48, 48, 1, 14},    {"utype", 56, 56, 4, 15},
    {"length", 52, 52, 2, 19},      {"prec", 48, 48, 1, 21},     {"scale", 48, 48, 1, 22},
    {"collationid", 56, 56, 4, 23}, {"status", 56, 56, 4, 27},   {"maxinrow", 52, 52, 2, 31},
    {"xmlns", 56, 56, 4, 33},       {"dflt", 56, 56, 4, 37},     {"chk", 56, 56, 4, 41},
    {"idtval", 165, 165, 64, -2},
};
// The bridge between logical and stored columns: rowsetcolid is the column id, hobtcolid the
// physical id under which syshobtcolumns describes the place in the record.
const std::vector<STSysColumn> g_rowsetColumns = {
    {"rowsetid", 127, 127, 8, 4}, {"rowsetcolid", 56, 56, 4, 12},   {"hobtcolid", 56, 56, 4, 16},
    {"status", 56, 56, 4, 20},    {"rcmodified", 127, 127, 8, 24},  {"maxinrowlen", 52, 52, 2, 32},
};
const std::vector<STSysColumn> g_hobtColumns = {
    {"hobtid", 127, 127, 8, 4},     {"hobtcolumnid", 56, 56, 4, 12}, {"status", 56, 56, 4, 16},
    {"ordkey", 52, 52, 2, 20},      {"xtype", 48, 48, 1, 22},        {"length", 52, 52, 2, 23},
    {"prec", 48, 48, 1, 25},        {"scale", 48, 48, 1, 26},        {"collationid", 56, 56, 4, 27},
    {"offsetleaf", 52, 52, 2, 31},  {"offsetint", 52, 52, 2, 33},    {"bitposleaf", 48, 48, 1, 35},
    {"bitposint", 48, 48, 1, 36},   {"nullbitleaf", 52, 52, 2, 37},  {"nullbitint", 52, 52, 2, 39},
};
const std::vector<STSysColumn> g_allocUnits = {
    {"auid", 127, 127, 8, 4},       {"type", 48, 48, 1, 12},         {"ownerid", 127, 127, 8, 13},
    {"status", 56, 56, 4, 21},      {"fgid", 52, 52, 2, 25},         {"pgfirst", 173, 173, 6, 27},
    {"pgroot", 173, 173, 6, 33},    {"pgfirstiam", 173, 173, 6, 39}, {"pcused", 127, 127, 8, 45},
    {"pcdata", 127, 127, 8, 53},    {"pcreserved", 127, 127, 8, 61},
};
const std::vector<STSysColumn> g_isCols = {
    {"idmajor", 56, 56, 4, 4},  {"idminor", 56, 56, 4, 8},     {"subid", 56, 56, 4, 12},
    {"status", 56, 56, 4, 16},  {"intprop", 56, 56, 4, 20},    {"tinyprop1", 48, 48, 1, 24},
    {"tinyprop2", 48, 48, 1, 25},
};
const std::vector<STSysColumn> g_idxStats = {
    {"id", 56, 56, 4, 4},         {"indid", 56, 56, 4, 8},        {"name", 231, 256, 256, -1},
    {"status", 56, 56, 4, 12},    {"intprop", 56, 56, 4, 16},     {"fillfact", 48, 48, 1, 20},
    {"type", 48, 48, 1, 21},      {"tinyprop", 48, 48, 1, 22},    {"dataspace", 56, 56, 4, 23},
    {"lobds", 56, 56, 4, 27},     {"rowset", 127, 127, 8, 31},
};
// Both value and imageval are variable columns, so a row may leave either unset; the first and
// second variable slots are theirs in this order.
const std::vector<STSysColumn> g_objValues = {
    {"valclass", 48, 48, 1, 4}, {"objid", 56, 56, 4, 5},          {"subobjid", 56, 56, 4, 9},
    {"valnum", 56, 56, 4, 13},  {"value", 98, 98, 8016, -1},      {"imageval", 165, 165, -1, -2},
};

const std::vector<STSysColumn> g_scalarTypes = {
    {"id", 56, 56, 4, 4},           {"schid", 56, 56, 4, 8},        {"name", 231, 256, 256, -1},
    {"xtype", 48, 48, 1, 12},       {"length", 52, 52, 2, 13},      {"prec", 48, 48, 1, 15},
    {"scale", 48, 48, 1, 16},       {"collationid", 56, 56, 4, 17}, {"status", 56, 56, 4, 21},
    {"created", 61, 61, 8, 25},     {"modified", 61, 61, 8, 33},    {"dflt", 56, 56, 4, 41},
    {"chk", 56, 56, 4, 45},
};

const std::vector<STSysColumn> g_clsObjs = {
    {"class", 48, 48, 1, 4},       {"id", 56, 56, 4, 5},          {"name", 231, 256, 256, -1},
    {"status", 56, 56, 4, 9},      {"type", 175, 175, 2, 13},     {"intprop", 56, 56, 4, 15},
    {"created", 61, 61, 8, 19},    {"modified", 61, 61, 8, 27},
};
// The schemas every 2005 database has.
const std::pair<int32_t, const char*> kBuiltInSchemas[] = {
    {1, "dbo"}, {2, "guest"}, {3, "INFORMATION_SCHEMA"}, {4, "sys"}};
constexpr uint8_t kSchemaClass = 50;
// sysobjvalues.value of a module text: an int variant (base type 56, version 1) whose value
// says how imageval holds the text.
constexpr uint8_t kVariantInt = 56;
constexpr uint8_t kVariantVersion = 1;
constexpr int32_t kModuleTextUtf16 = 0;
constexpr int32_t kModuleText8Bit = 2;
// syssingleobjrefs class joining a table type (depid) to its "TT" object (indepid).
constexpr uint8_t kRefTableTypeObject = 36;

// A generic link from a dependent (depid, depsubid) to what it depends on (indepid, indepsubid);
// the class decides what the four numbers mean.
const std::vector<STSysColumn> g_singleObjRefs = {
    {"class", 48, 48, 1, 4},   {"depid", 56, 56, 4, 5},      {"depsubid", 56, 56, 4, 9},
    {"indepid", 56, 56, 4, 13}, {"indepsubid", 56, 56, 4, 17}, {"status", 56, 56, 4, 21},
};

// syssingleobjrefs classes of a foreign key: its referenced table and key index, then per key
// column (depsubid = ordinal) the referencing and the referenced column.
constexpr uint8_t kRefKeyIndex = 27;
constexpr uint8_t kRefForeignColumn = 28;
constexpr uint8_t kRefReferencedColumn = 29;
constexpr int32_t kScalarTypeNotNull = 0x1;
// sysiscols.status of a descending key and of an included column, beside the index key bits.
constexpr int32_t kDescendingKeyColumn = 0x4;
constexpr int32_t kIncludedColumn = 0x10;
constexpr uint16_t kSchemaTablesAllocUnitHi = 1;

// Starts an empty record with exactly the layout's columns, so no column past the layout needs
// SetNull. CSysRecord keeps a reference to the layout, which must therefore outlive it; the
// file-level vectors do.
CSysRecord Row(const std::vector<STSysColumn>& layout) {
    return CSysRecord(layout, static_cast<uint16_t>(layout.size()));
}

// Rowset and unit ids are unsigned 64-bit numbers while SetInt takes a signed one; the cast keeps
// the bit pattern.
int64_t Signed(uint64_t v) { return static_cast<int64_t>(v); }

// A datetime is stored as the time in 1/300 seconds followed by the day count, so the ticks go
// first. 9000000 ticks are 30000 seconds, or 08:20. The fixed value keeps the written dates the
// same from run to run.
Bytes CreateDate() {
    Bytes out;
    AppendU32(out, kCreateTicks);
    AppendU32(out, kCreateDay);
    return out;
}

// True for the character types: char, varchar, text, nchar, nvarchar and ntext. Columns of other
// types get collation id 0.
bool HasCollation(uint8_t xtype) {
    return xtype == 175 || xtype == 167 || xtype == 35 || xtype == 239 || xtype == 231 || xtype == 99;
}

// The user tables of the description, in creation order.
std::vector<CTestTable*> UserTables(CTestDatabase& db) {
    // The pointers stay owned by the database. The order matters beyond looks: AssignStorage
    // numbers the units by it, and DataSpaceOf and ClsObjsRows count partition schemes by it.
    std::vector<CTestTable*> out;
    for (const auto& o : db.GetObjects())
        if (auto* t = dynamic_cast<CTestTable*>(o.get())) out.push_back(t);
    return out;
}

// One partitioned table is enough, even in a database of a single file. The answer decides both
// whether sysclsobjs is written for data spaces and whether ClsObjsRows adds their rows, so both
// places must ask here.
bool HasDataSpaces(CTestDatabase& db) {
    if (db.HasSecondaryFiles()) return true;
    for (CTestTable* t : UserTables(db))
        if (t->GetPartitioning()) return true;
    return false;
}

// The data space a table's rows live in: its partition scheme, else its filegroup.
int32_t DataSpaceOf(CTestDatabase& db, const CTestTable& table) {
    // Scheme ids are not stored anywhere; they follow from counting the partitioned tables, as
    // ClsObjsRows does. With tables A (partitioned), B (plain) and C (partitioned), C gets
    // kFirstPartitionSchemeId + 1, and B falls through to its filegroup.
    int32_t scheme = kFirstPartitionSchemeId;
    for (CTestTable* t : UserTables(db)) {
        if (!t->GetPartitioning()) continue;
        if (t == &table) return scheme;
        ++scheme;
    }
    return FileGroupId(db, table.GetFileGroup());
}

// The column id of the key at a 1-based column position.
int32_t KeyColumnId(const CTestTable& t, int16_t position) {
    // Positions count entries of GetColumns(), dropped ones included, and need not equal the
    // column id. Position 3 reads entry 2 and returns its nColId; a position below 1 or past the
    // end gives 0.
    if (position < 1 || size_t(position) > t.GetColumns().size()) return 0;
    return t.GetColumns()[position - 1].nColId;
}

// A negative length marks a max type. Dropped columns are not skipped, so a table keeps its
// large-value unit after such a column is dropped.
bool HasLargeValueColumn(const CTestTable& t) {
    for (const STTestColumn& c : t.GetColumns())
        if (c.type.IsLob() || c.type.nLength < 0) return true;
    return false;
}

// IAM pages count as used but not as data: 5 data pages and 1 IAM page give 6 here, while pcdata
// in AllocUnitsRows stays 5.
int64_t UsedPages(const STAllocUnit& u) { return int64_t(u.pages.size() + u.iamPages.size()); }

}  // namespace

// Puts hi in the top 16 bits and middle in the next 32, leaving the low 16 bits zero: hi 1 and
// middle 5 give 0x0001000000050000. Widening before the shifts keeps the bits from being lost in
// 32-bit arithmetic.
uint64_t MakeAllocUnitId(uint16_t hi, uint32_t middle) { return (uint64_t(hi) << 48) | (uint64_t(middle) << 16); }
// Derives the id from the two numbers held for the unit's page headers, which ties a page to its
// sysallocunits row. AssignStorage breaks that tie on purpose for tables whose pages come from
// 2000, so use the id saved in m_storage for user tables.
uint64_t AllocUnitId(const STAllocUnit& unit) { return MakeAllocUnitId(unit.nPageIndexId, unit.nPageObjectId); }

// The accessors hand out references to the file-level vectors; callers may keep them, as nothing
// here replaces or changes the vectors.
const std::vector<STSysColumn>& SysSchObjsLayout() { return g_schObjs; }
const std::vector<STSysColumn>& SysRowsetsLayout() { return g_rowsets; }
const std::vector<STSysColumn>& SysColParsLayout() { return g_colPars; }
const std::vector<STSysColumn>& SysRowsetColumnsLayout() { return g_rowsetColumns; }
const std::vector<STSysColumn>& SysHobtColumnsLayout() { return g_hobtColumns; }
const std::vector<STSysColumn>& SysAllocUnitsLayout() { return g_allocUnits; }
const std::vector<STSysColumn>& SysIsColsLayout() { return g_isCols; }
const std::vector<STSysColumn>& SysIdxStatsLayout() { return g_idxStats; }
const std::vector<STSysColumn>& SysObjValuesLayout() { return g_objValues; }
const std::vector<STSysColumn>& SysScalarTypesLayout() { return g_scalarTypes; }
const std::vector<STSysColumn>& SysSingleObjRefsLayout() { return g_singleObjRefs; }
const std::vector<STSysColumn>& SysClsObjsLayout() { return g_clsObjs; }

// Translates the index status of the description, which uses 2000 bits. Statistics get a fixed
// value and their own status bits are ignored.
uint32_t IndexStatus2005(const STTestIndex& index) {
    if (index.bStatistics) return kStatisticsStatus;
    // 2000 status bit of the description → the 2005 bit that says the same.
    static constexpr struct { uint32_t n2000; uint32_t n2005; } kBits[] = {
        {0x1, 0x4}, {0x2, 0x8}, {0x100, 0x10}, {0x800, 0x20}, {0x1000, 0x40}, {0x1000000, 0x4000},
    };
    // Bits without a pair in the table are dropped. A status of 0x802 becomes 0x3 | 0x8 | 0x20 =
    // 0x2B.
    uint32_t status = kIndexBaseStatus;
    for (const auto& b : kBits)
        if (index.nStatus & b.n2000) status |= b.n2005;
    return status;
}

// ---------------------------------------------------------------- storage

CCatalogWriter2005& CCatalogWriter2005::PagesFrom2000(const std::string& table) {
    // Just notes the name; AssignStorage acts on it, so the call has to come first. The name must
    // match the table's name exactly, and one that matches no table has no effect.
    m_pagesFrom2000.push_back(table);
    return *this;
}

// Returns null for an id that the last AssignStorage did not number. The pointer holds until the
// next AssignStorage, which clears the map.
const STTableStorage2005* CCatalogWriter2005::GetStorage(uint32_t tableId) const {
    auto it = m_storage.find(tableId);
    return it == m_storage.end() ? nullptr : &it->second;
}

// Fetches the in-row unit of a system table and sets its upper id part on each call, so the unit
// is ready for page headers whichever caller comes first. Get the unit through this method before
// placing records in it.
STAllocUnit& CCatalogWriter2005::SystemDataUnit(CTestDatabase& db, const STSystemTable2005& table) {
    STAllocUnit& unit = db.SystemUnit(table.nObjectId);
    unit.nPageIndexId = table.nAllocUnitHi;
    return unit;
}

void CCatalogWriter2005::AssignStorage(CTestDatabase& db) {
    // Starting afresh makes a repeated call on the same description give the same numbers, without
    // entries of earlier tables.
    m_storage.clear();
    // One counter serves units and rowsets alike, so no two share a number. From 4, a plain first
    // table gets units 4 (data), 5 (text) and 6 (overflow) and rowset 7; a second partition then
    // takes unit 8 and rowset 9, and a nonclustered index rowset 10.
    uint32_t next = kFirstUserNumber;
    for (CTestTable* t : UserTables(db)) {
        STTableStorage2005& s = m_storage[t->GetId()];
        // Numbers the unit and returns the resulting id. The fields have to be set before
        // AllocUnitId reads them.
        auto assign = [&](STAllocUnit& unit) {
            unit.nPageObjectId = next++;
            unit.nPageIndexId = kUserAllocUnitHi;
            unit.nIamIndexId = -1;
            return AllocUnitId(unit);
        };
        // Text and overflow units are numbered even when they stay empty, so the numbering does
        // not depend on whether rows spill over; AllocUnitsRows decides later which of them get a
        // row.
        s.nInRowUnitId = assign(t->GetDataUnit());
        s.nLobUnitId = assign(t->GetTextUnit());
        s.nOverflowUnitId = assign(t->GetOverflowUnit());
        s.nRowsetId = MakeAllocUnitId(kUserAllocUnitHi, next++);
        // The loop starts at 1 because the first partition lives in the data unit numbered above.
        // Entry i of laterUnits and laterRowsets thus belongs to partitions[i + 1].
        const std::vector<STAllocUnit*> partitions = t->GetPartitionUnits();
        for (size_t i = 1; i < partitions.size(); ++i) {
            s.laterUnits.push_back(assign(*partitions[i]));
            s.laterRowsets.push_back(MakeAllocUnitId(kUserAllocUnitHi, next++));
        }
        // A clustered index (id 1) is the table's own rowset, and statistics have no storage, so
        // neither gets an entry. Builders rely on that: an id absent from indexRowsets is treated
        // as having no rowset of its own.
        for (const STTestIndex& ix : t->GetIndexes())
            if (ix.nIndId > 1 && !ix.bStatistics) s.indexRowsets[ix.nIndId] = MakeAllocUnitId(kUserAllocUnitHi, next++);
        s.bPagesFrom2000 =
            std::find(m_pagesFrom2000.begin(), m_pagesFrom2000.end(), t->GetName()) != m_pagesFrom2000.end();
        // This must follow the numbering above: nInRowUnitId keeps the new id for the catalog
        // while the page headers switch to the table id and index id 0. Just the first data unit
        // is changed; text, overflow and later partition units keep their new numbers.
        if (s.bPagesFrom2000) {
            // The catalog was upgraded, the pages were not: they still name the object.
            t->GetDataUnit().nPageObjectId = t->GetId();
            t->GetDataUnit().nPageIndexId = 0;
        }
    }
}

// ---------------------------------------------------------------- the tables

const std::vector<STSystemTable2005>& CCatalogWriter2005::SystemTables() {
    // Filled on first use and then kept. It lists the tables of Tables(), not the ones
    // WriteCatalog adds by need, so those get no rows describing them in the builders that loop
    // over this list.
    if (m_systemTables.empty()) {
        for (const STTableWriter& w : Tables()) m_systemTables.push_back(w.table);
    }
    return m_systemTables;
}

std::vector<CCatalogWriter2005::STTableWriter> CCatalogWriter2005::Tables() {
    // Wraps a member function as a callable that takes just the database. It captures this, so the
    // returned list may not be used after the writer is gone.
    auto maker = [this](std::vector<Bytes> (CCatalogWriter2005::*fn)(CTestDatabase&)) {
        return [this, fn](CTestDatabase& db) { return (this->*fn)(db); };
    };
    // A row here gives the table's name, object id, upper allocation unit part and layout, then
    // its builder. The order is both the order in which WriteCatalog places the tables and the
    // order of their own rows in the catalog. A new entry is described in sysschobjs, sysrowsets,
    // syscolpars and sysallocunits without further work.
    return {
        {{"sysschobjs", kSysSchObjsId, 1, &g_schObjs}, maker(&CCatalogWriter2005::SchObjsRows)},
        {{"sysrowsets", kSysRowsetsId, 0, &g_rowsets}, maker(&CCatalogWriter2005::RowsetsRows)},
        {{"syscolpars", kSysColParsId, 1, &g_colPars}, maker(&CCatalogWriter2005::ColParsRows)},
        {{"sysrowsetcolumns", kSysRowsetColumnsId, 0, &g_rowsetColumns}, maker(&CCatalogWriter2005::RowsetColumnsRows)},
        {{"syshobtcolumns", kSysHobtColumnsId, 0, &g_hobtColumns}, maker(&CCatalogWriter2005::HobtColumnsRows)},
        {{"sysiscols", kSysIsColsId, 1, &g_isCols}, maker(&CCatalogWriter2005::IsColsRows)},
        {{"sysidxstats", kSysIdxStatsId, 1, &g_idxStats}, maker(&CCatalogWriter2005::IdxStatsRows)},
        {{"sysobjvalues", kSysObjValuesId, 1, &g_objValues}, maker(&CCatalogWriter2005::ObjValuesRows)},
        {{"sysallocunits", kSysAllocUnitsId, 0, &g_allocUnits}, maker(&CCatalogWriter2005::AllocUnitsRows)},
    };
}

// Writes the system base tables first, then the objects of the description, tables and others
// alike.
std::vector<Bytes> CCatalogWriter2005::SchObjsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    for (const STSystemTable2005& s : SystemTables()) {
        CSysRecord r = Row(g_schObjs);
        r.SetInt("id", s.nObjectId).SetBytes("name", CatalogName(s.pszName)).SetInt("nsid", kSysSchemaId);
        r.SetInt("status", kSystemObjectStatus).SetBytes("type", CatalogNarrow("S ")).SetInt("pclass", kObjectClass);
        // For a base table the column count is also its highest column id, since its ids run from
        // 1 without gaps.
        r.SetInt("intprop", int64_t(s.pLayout->size()));
        r.SetBytes("created", CreateDate()).SetBytes("modified", CreateDate());
        rows.push_back(r.Build());
    }
    for (const auto& o : db.GetObjects()) {
        CSysRecord r = Row(g_schObjs);
        r.SetInt("id", o->GetId()).SetBytes("name", CatalogName(o->GetName())).SetInt("nsid", db.SchemaOf(*o));
        // Object types are two characters wide, so one-letter types need a trailing blank, as in
        // "S " above and in the "P " that ObjValuesRows compares with.
        r.SetBytes("type", CatalogNarrow(o->GetXType())).SetInt("pid", o->GetParentId()).SetInt("pclass", kObjectClass);
        // A status the description gives replaces the usual one (SET options on, nothing else).
        r.SetInt("status", o->GetStatus() ? int64_t(o->GetStatus()) : kUserObjectStatus);
        r.SetBytes("created", CreateDate()).SetBytes("modified", CreateDate());
        // A table's intprop is its highest column id, dropped columns included.
        if (const auto* t = dynamic_cast<const CTestTable*>(o.get())) {
            // The maximum is taken instead of the column count because ids can have gaps: ids 1, 2
            // and 5 give 5. A table without columns gives 0.
            int64_t highest = 0;
            for (const STTestColumn& c : t->GetColumns()) highest = std::max<int64_t>(highest, c.nColId);
            r.SetInt("intprop", highest);
        }
        rows.push_back(r.Build());
    }
    return rows;
}

// One row per rowset: a system table has one, a user table one per partition plus one per
// nonclustered index.
std::vector<Bytes> CCatalogWriter2005::RowsetsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto add = [&](uint64_t rowset, uint32_t owner, int32_t indexId, uint64_t count, int32_t partition = 1) {
        CSysRecord r = Row(g_rowsets);
        r.SetInt("rowsetid", Signed(rowset)).SetInt("ownertype", kObjectClass).SetInt("idmajor", owner);
        r.SetInt("idminor", indexId).SetInt("numpart", partition).SetInt("rcrows", Signed(count));
        rows.push_back(r.Build());
    };
    // The rowset id of a system table equals its in-row unit id, and AllocUnitsRows computes the
    // owner in the same way. They are listed as index 1 with a row count of 0, whatever they hold.
    for (const STSystemTable2005& s : SystemTables())
        add(MakeAllocUnitId(s.nAllocUnitHi, s.nObjectId), s.nObjectId, 1, 0);
    for (CTestTable* t : UserTables(db)) {
        const STTableStorage2005& s = m_storage[t->GetId()];
        // One rowset per partition, each with the rows it holds.
        const std::vector<uint64_t> counts = t->GetPartitionRowCounts();
        // The table's own rows are filed under index 1 when a clustered index orders them and
        // under 0 for a heap.
        const int32_t dataIndex = t->HasClusteredIndex() ? 1 : 0;
        // GetPartitionRowCounts must return at least one count, and one more than there are later
        // rowsets: laterRowsets[0] is partition 2 and takes counts[1].
        add(s.nRowsetId, t->GetId(), dataIndex, counts.front());
        for (size_t i = 0; i < s.laterRowsets.size(); ++i)
            add(s.laterRowsets[i], t->GetId(), dataIndex, counts[i + 1], int32_t(i + 2));
        // An index gets a single rowset with the row count of the whole table, even when the table
        // is partitioned.
        for (const auto& [indexId, rowset] : s.indexRowsets) add(rowset, t->GetId(), indexId, t->GetRowCount());
    }
    return rows;
}

// Describes the columns of the system tables from their layouts, then the live columns of the user
// tables.
std::vector<Bytes> CCatalogWriter2005::ColParsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    for (const STSystemTable2005& s : SystemTables()) {
        const std::vector<STSysColumn>& layout = *s.pLayout;
        for (size_t i = 0; i < layout.size(); ++i) {
            const STSysColumn& c = layout[i];
            CSysRecord r = Row(g_colPars);
            // Column ids are 1-based while the layout index starts at 0.
            r.SetInt("id", s.nObjectId).SetInt("colid", int64_t(i + 1)).SetBytes("name", CatalogName(c.pszName));
            r.SetInt("xtype", c.nXType).SetInt("utype", c.nUserType).SetInt("length", c.nLength);
            r.SetInt("collationid", HasCollation(c.nXType) ? kCharCollation : 0).SetInt("status", kColParsNotNull);
            r.SetInt("maxinrow", c.nLength);
            rows.push_back(r.Build());
        }
    }
    for (CTestTable* t : UserTables(db)) {
        for (const STTestColumn& c : t->GetColumns()) {
            // A dropped column has no name or type in the catalog any more. Its bytes still lie in
            // the records, so RowsetColumnsRows and HobtColumnsRows keep describing them.
            if (c.bDropped) continue;
            CSysRecord r = Row(g_colPars);
            r.SetInt("id", t->GetId()).SetInt("colid", c.nColId).SetBytes("name", CatalogName(c.strName));
            r.SetInt("xtype", c.type.nXType).SetInt("utype", c.type.nUserType).SetInt("length", c.type.nLength);
            r.SetInt("prec", c.type.nPrec).SetInt("scale", c.type.nScale);
            // CharCollation turns the column's nCollationId into the value to store; it is asked
            // for character types alone.
            r.SetInt("collationid", HasCollation(c.type.nXType) ? db.CharCollation(c.nCollationId) : 0);
            r.SetInt("status", ColParsStatus(c));
            r.SetInt("maxinrow", c.type.nLength).SetInt("dflt", c.nDefaultId).SetInt("chk", c.nRuleId);
            // A 2005 server leaves the flag byte of idtval 0; the status says identity.
            if (c.bIdentity) r.SetBytes("idtval", IdentityBytes(c, t->GetRowCount(), 0));
            rows.push_back(r.Build());
        }
    }
    return rows;
}

// Maps column ids to physical ids, rowset by rowset. The physical ids must be those
// HobtColumnsRows writes, or the column cannot be found in the record.
std::vector<Bytes> CCatalogWriter2005::RowsetColumnsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto add = [&](uint64_t rowset, int32_t colId, int32_t physicalId, int16_t length) {
        CSysRecord r = Row(g_rowsetColumns);
        r.SetInt("rowsetid", Signed(rowset)).SetInt("rowsetcolid", colId).SetInt("hobtcolid", physicalId);
        r.SetInt("maxinrowlen", length);
        rows.push_back(r.Build());
    };
    for (CTestTable* t : UserTables(db)) {
        const STTableStorage2005& s = m_storage[t->GetId()];
        // Later partitions repeat the live columns under their own rowset ids. Dropped and altered
        // places are listed just for the first rowset.
        for (uint64_t rowset : s.laterRowsets)
            for (const STTestColumn& c : t->GetColumns())
                if (!c.bDropped) add(rowset, c.nColId, c.nPhysicalId, c.type.nLength);
        for (const STTestColumn& c : t->GetColumns())
            if (!c.bDropped) add(s.nRowsetId, c.nColId, c.nPhysicalId, c.type.nLength);
        // Physical columns no column names any more: dropped ones, and the old place of an
        // altered one.
        int32_t dropped = kDroppedRowsetColumnBase;
        // With columns 1, 2 (dropped) and 3 (altered), the rows above map 1 and 3 to their present
        // physical ids; here 65536 takes the physical id of column 2 and 65537 the old one of
        // column 3. The counter runs on across both cases, so the numbers stay unique within the
        // table.
        for (const STTestColumn& c : t->GetColumns()) {
            if (c.bDropped) add(s.nRowsetId, dropped++, c.nPhysicalId, c.type.nLength);
            if (c.bAltered) add(s.nRowsetId, dropped++, c.nOldPhysicalId, c.type.nLength);
        }
        // A nonclustered index's rowset numbers its own key columns; nothing of the table's.
        for (const STTestIndex& ix : t->GetIndexes()) {
            // Clustered indexes and statistics have no entry in the map and are skipped. The
            // lookup uses find because operator[] would need a non-const map and would add empty
            // entries.
            auto it = s.indexRowsets.find(ix.nIndId);
            if (it == s.indexRowsets.end()) continue;
            // Physical ids restart at 1 in key order: keys at positions 3 and 1 become physical
            // columns 1 and 2, with the column ids of those positions.
            for (size_t k = 0; k < ix.keys.size(); ++k)
                add(it->second, KeyColumnId(*t, ix.keys[k]), int32_t(k + 1), 0);
        }
    }
    return rows;
}

// Gives the place of each physical column in a record: offset, bit position and null bit. Rows are
// written for the table's first rowset alone, not for later partitions or index rowsets.
std::vector<Bytes> CCatalogWriter2005::HobtColumnsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    for (CTestTable* t : UserTables(db)) {
        const STTableStorage2005& s = m_storage[t->GetId()];
        // In physical id order; an altered column's old place shares its offset and null bit.
        std::vector<std::pair<int32_t, const STTestColumn*>> physical;
        for (const STTestColumn& c : t->GetColumns()) {
            // Dropped columns are kept, since existing records still have their bytes and a reader
            // must be able to step over them.
            physical.push_back({c.nPhysicalId, &c});
            if (c.bAltered) physical.push_back({c.nOldPhysicalId, &c});
        }
        // Physical order can differ from column order once a column has been altered, because its
        // present id and its old one sort to different places.
        std::sort(physical.begin(), physical.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [physicalId, column] : physical) {
            const STTestColumn& c = *column;
            CSysRecord r = Row(g_hobtColumns);
            r.SetInt("hobtid", Signed(s.nRowsetId)).SetInt("hobtcolumnid", physicalId).SetInt("xtype", c.type.nXType);
            r.SetInt("length", c.type.nLength).SetInt("prec", c.type.nPrec).SetInt("scale", c.type.nScale);
            r.SetInt("collationid", HasCollation(c.type.nXType) ? db.CharCollation(c.nCollationId) : 0);
            // The leaf and the intermediate fields get the same values, as the description holds a
            // single place per column.
            r.SetInt("offsetleaf", c.nXOffset).SetInt("offsetint", c.nXOffset).SetInt("bitposleaf", c.nBitPos);
            r.SetInt("bitposint", c.nBitPos).SetInt("nullbitleaf", c.nNullBit).SetInt("nullbitint", c.nNullBit);
            rows.push_back(r.Build());
        }
    }
    return rows;
}

// Writes where each unit's pages begin. The rows depend on pages already placed, so this builder
// has to run after the others; WriteCatalog calls it twice because it also describes its own unit.
std::vector<Bytes> CCatalogWriter2005::AllocUnitsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    // Adds one unit's row. A null unit stands for one without pages: its pointers and page counts
    // are 0, and file 1 supplies the filegroup.
    auto add = [&](uint64_t auid, uint8_t type, uint64_t owner, const STAllocUnit* unit, bool rooted) {
        // Page 0 means no page, which is also how an empty list is written.
        const uint32_t first = unit && !unit->pages.empty() ? unit->pages.front() : 0;
        const uint32_t iamPage = unit && !unit->iamPages.empty() ? unit->iamPages.front() : 0;
        const uint16_t file = unit ? unit->nFile : 1;
        CSysRecord r = Row(g_allocUnits);
        r.SetInt("auid", Signed(auid)).SetInt("type", type).SetInt("ownerid", Signed(owner));
        r.SetInt("fgid", db.GetFile(file).nGroupId).SetBytes("pgfirst", CatalogPagePointer(first, file));
        // When rooted, the first data page serves as the root too; heaps, large-value and overflow
        // units have a zero root pointer.
        r.SetBytes("pgroot", CatalogPagePointer(rooted ? first : 0, file));
        r.SetBytes("pgfirstiam", CatalogPagePointer(iamPage, file));
        // Only in-row units count data pages; large-value and row-overflow pages are not.
        const int64_t dataPages = unit && type == kInRowDataUnit ? int64_t(unit->pages.size()) : 0;
        r.SetInt("pcused", unit ? UsedPages(*unit) : 0).SetInt("pcdata", dataPages);
        r.SetInt("pcreserved", unit ? UsedPages(*unit) : 0);
        rows.push_back(r.Build());
    };
    for (const STSystemTable2005& s : SystemTables()) {
        // The same number is both unit id and owning rowset id, matching what RowsetsRows writes
        // for system tables.
        const uint64_t id = MakeAllocUnitId(s.nAllocUnitHi, s.nObjectId);
        add(id, kInRowDataUnit, id, &SystemDataUnit(db, s), true);
        // Off-row pages of a system table, such as long module texts in sysobjvalues, belong to a
        // second unit under the same rowset. It gets a row just when it has pages, unlike the
        // in-row unit.
        const STAllocUnit& lob = db.SystemUnit(s.nObjectId, kSystemLobAllocUnitHi);
        if (!lob.pages.empty()) add(AllocUnitId(lob), kLobDataUnit, id, &lob, false);
    }
    for (CTestTable* t : UserTables(db)) {
        const STTableStorage2005& s = m_storage[t->GetId()];
        // Uses the saved id, not AllocUnitId of the unit, because a table with pages from 2000 has
        // other numbers in its page headers.
        add(s.nInRowUnitId, kInRowDataUnit, s.nRowsetId, &t->GetDataUnit(), t->HasClusteredIndex());
        // The cast selects the const overload, whose unit pointers are const as the declared
        // vector needs.
        const std::vector<const STAllocUnit*> partitions = static_cast<const CTestTable*>(t)->GetPartitionUnits();
        // The first partition was written above as the data unit, hence partitions[i + 1] beside
        // laterUnits[i].
        for (size_t i = 0; i < s.laterUnits.size(); ++i)
            add(s.laterUnits[i], kInRowDataUnit, s.laterRowsets[i], partitions[i + 1], t->HasClusteredIndex());
        // A table with a large-value column has its unit even while it holds no page.
        if (HasLargeValueColumn(*t) || !t->GetTextPages().empty())
            add(s.nLobUnitId, kLobDataUnit, s.nRowsetId, &t->GetTextUnit(), false);
        // In contrast to the large-value unit, the overflow unit is listed just when rows have
        // really overflowed.
        if (!t->GetOverflowPages().empty())
            add(s.nOverflowUnitId, kRowOverflowUnit, s.nRowsetId, &t->GetOverflowUnit(), false);
        // Index rowsets get an in-row unit of their own; the writer lays out no index pages.
        for (const auto& [indexId, rowset] : s.indexRowsets) add(rowset, kInRowDataUnit, rowset, nullptr, false);
    }
    return rows;
}

// Writes one row per column of an index or statistics. Keys at positions 3 (descending) and 1 with
// position 2 included, where ids equal positions, give subid 1: column 1, ordinal 2, status 0x3;
// subid 2: column 2, ordinal 0, status 0x13; subid 3: column 3, ordinal 1, status 0x7.
std::vector<Bytes> CCatalogWriter2005::IsColsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    for (CTestTable* t : UserTables(db)) {
        for (const STTestIndex& ix : t->GetIndexes()) {
            // A server lists an index's columns in column id order (subid), the key order in
            // tinyprop1; included columns have ordinal 0.
            struct STEntry {
                int32_t nColId;
                int64_t nOrdinal;
                int32_t nStatus;
            };
            std::vector<STEntry> entries;
            for (size_t k = 0; k < ix.keys.size(); ++k) {
                // orders may be shorter than keys; a key without an entry counts as ascending.
                const bool descending = k < ix.orders.size() && ix.orders[k] != 0;
                entries.push_back({KeyColumnId(*t, ix.keys[k]), ix.bStatistics ? 0 : int64_t(k + 1),
                                   ix.bStatistics ? kStatisticsColumn
                                                  : kIndexKeyColumn | (descending ? kDescendingKeyColumn : 0)});
            }
            for (int16_t position : ix.included)
                entries.push_back({KeyColumnId(*t, position), 0, kIndexKeyColumn | kIncludedColumn});
            // The ordinal was fixed before sorting, so the key order survives it. The stable sort
            // keeps entries with equal column ids in the order they were added.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const STEntry& a, const STEntry& b) { return a.nColId < b.nColId; });
            // Restarts for each index, as subid is counted within the index and not within the
            // table.
            int64_t subId = 0;
            for (const STEntry& e : entries) {
                CSysRecord r = Row(g_isCols);
                r.SetInt("idmajor", t->GetId()).SetInt("idminor", ix.nIndId).SetInt("subid", ++subId);
                r.SetInt("status", e.nStatus).SetInt("intprop", e.nColId).SetInt("tinyprop1", e.nOrdinal);
                rows.push_back(r.Build());
            }
        }
    }
    return rows;
}

// One row per user type of the description. Its id is the number that syscolpars.utype holds for
// columns of the type, so the two must be taken from the same field.
std::vector<Bytes> CCatalogWriter2005::ScalarTypesRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    for (const STTestUserType& t : db.GetUserTypes()) {
        CSysRecord r = Row(g_scalarTypes);
        r.SetInt("id", t.type.nUserType).SetInt("schid", t.nSchemaId).SetBytes("name", CatalogName(t.strName));
        r.SetInt("xtype", t.type.nXType).SetInt("length", t.type.nLength).SetInt("prec", t.type.nPrec);
        r.SetInt("scale", t.type.nScale);
        r.SetInt("collationid", HasCollation(t.type.nXType) ? db.CharCollation(t.nCollationId) : 0);
        // As with columns, the bit says NOT NULL, so a nullable type has status 0.
        r.SetInt("status", t.bNullable ? 0 : kScalarTypeNotNull).SetBytes("created", CreateDate());
        r.SetBytes("modified", CreateDate()).SetInt("dflt", t.nDefaultId).SetInt("chk", t.nRuleId);
        rows.push_back(r.Build());
    }
    return rows;
}

// Writes foreign keys and table types as object links. A key over two columns takes five rows: one
// for the referenced index, two for the referencing columns and two for the referenced ones.
std::vector<Bytes> CCatalogWriter2005::SingleObjRefsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto add = [&](uint8_t refClass, uint32_t dep, int64_t depSub, uint32_t indep, int64_t indepSub) {
        CSysRecord r = Row(g_singleObjRefs);
        r.SetInt("class", refClass).SetInt("depid", dep).SetInt("depsubid", depSub);
        r.SetInt("indepid", indep).SetInt("indepsubid", indepSub).SetInt("status", 0);
        rows.push_back(r.Build());
    };
    for (const STTestReference& ref : db.GetReferences()) {
        const CTestTable* from = nullptr;
        const CTestTable* to = nullptr;
        for (CTestTable* t : UserTables(db)) {
            if (t->GetId() == ref.nFKeyId) from = t;
            if (t->GetId() == ref.nRKeyId) to = t;
        }
        // The column ids come from the tables, so a key that names a table outside the description
        // is left out whole instead of being written in part.
        if (!from || !to) continue;
        // The dependent is the constraint object, not the referencing table; its sub-id is 0
        // because the row speaks for the whole key.
        add(kRefKeyIndex, ref.nConstId, 0, ref.nRKeyId, ref.nRKeyIndId);
        for (size_t k = 0; k < ref.foreignColumns.size(); ++k)
            add(kRefForeignColumn, ref.nConstId, int64_t(k + 1), ref.nFKeyId, KeyColumnId(*from, ref.foreignColumns[k]));
        for (size_t k = 0; k < ref.referencedColumns.size(); ++k)
            add(kRefReferencedColumn, ref.nConstId, int64_t(k + 1), ref.nRKeyId,
                KeyColumnId(*to, ref.referencedColumns[k]));
    }
    // A user type with nTableObjectId 0 is an ordinary one and has no link to write.
    for (const STTestUserType& t : db.GetUserTypes())
        if (t.nTableObjectId != 0) add(kRefTableTypeObject, t.type.nUserType, 0, t.nTableObjectId, 0);
    return rows;
}

// sysclsobjs holds several kinds of named things told apart by class: schemas first, then
// filegroups, partition functions and partition schemes.
std::vector<Bytes> CCatalogWriter2005::ClsObjsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    auto add = [&](int32_t id, const std::string& name) {
        CSysRecord r = Row(g_clsObjs);
        r.SetInt("class", kSchemaClass).SetInt("id", id).SetBytes("name", CatalogName(name));
        r.SetBytes("type", CatalogNarrow("SC")).SetBytes("created", CreateDate()).SetBytes("modified", CreateDate());
        rows.push_back(r.Build());
    };
    for (const auto& [id, name] : kBuiltInSchemas) add(id, name);
    for (const STTestSchema& s : db.GetSchemas()) add(s.nId, s.strName);
    // Without several files or partitioning, the table is written for its schemas and stays free
    // of data space rows.
    if (!HasDataSpaces(db)) return rows;
    // The data spaces: each filegroup, and each partition scheme with its function.
    auto space = [&](uint8_t cls, int32_t id, const std::string& name, const char* type, int32_t intprop) {
        CSysRecord r = Row(g_clsObjs);
        r.SetInt("class", cls).SetInt("id", id).SetBytes("name", CatalogName(name)).SetInt("status", 1);
        r.SetBytes("type", CatalogNarrow(type)).SetInt("intprop", intprop);
        r.SetBytes("created", CreateDate()).SetBytes("modified", CreateDate());
        rows.push_back(r.Build());
    };
    for (const STTestFileGroup& g : FileGroups(db)) space(kDataSpaceClass, g.nId, g.strName, "FG", 0);
    // Both ids advance once per partitioned table, in the order DataSpaceOf counts them; change
    // one loop and the dataspace ids of sysidxstats point to the wrong scheme.
    int32_t scheme = kFirstPartitionSchemeId, function = kFirstPartitionFunctionId;
    for (CTestTable* t : UserTables(db)) {
        if (!t->GetPartitioning()) continue;
        // The function is written first with its partition count. The scheme row below then passes
        // the same function id as its intprop, and the increments take effect for the next table.
        space(kPartitionFunctionClass, function, t->GetPartitioning()->strFunction, "R ",
              int32_t(t->GetPartitioning()->groups.size()));
        space(kDataSpaceClass, scheme++, t->GetPartitioning()->strScheme, "PS", function++);
    }
    return rows;
}

// Lists a table's storage and statistics: one row for a heap or clustered index, then the others.
// The fields for the data space and rowset follow from whether a rowset was assigned.
std::vector<Bytes> CCatalogWriter2005::IdxStatsRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    for (CTestTable* t : UserTables(db)) {
        const STTableStorage2005& s = m_storage[t->GetId()];
        const bool hasLob = !t->GetTextPages().empty();
        auto add = [&](int32_t indexId, const std::string* name, uint32_t status, uint8_t fill, uint8_t type,
                       uint64_t rowset) {
            // Statistics have no storage; only the table's own rowset keeps large values.
            const bool stored = rowset != 0;
            // Large values belong to the table's own rowset, so lobds is filled for index id 0 or
            // 1 alone, and just when the table has text pages.
            const bool lob = hasLob && indexId <= 1;
            CSysRecord r = Row(g_idxStats);
            r.SetInt("id", t->GetId()).SetInt("indid", indexId).SetInt("status", status).SetInt("fillfact", fill);
            r.SetInt("type", type).SetInt("dataspace", stored ? DataSpaceOf(db, *t) : 0);
            r.SetInt("lobds", lob ? FileGroupId(db, t->GetTextFileGroup()) : 0);
            r.SetInt("rowset", Signed(rowset));
            if (name) r.SetBytes("name", CatalogName(*name));
            rows.push_back(r.Build());
        };
        // A heap has no entry in GetIndexes(), so its row is made here, without a name. With a
        // clustered index the loop below writes the table's row under id 1.
        if (!t->HasClusteredIndex()) add(0, nullptr, 0, 0, kHeapIndexType, s.nRowsetId);
        for (const STTestIndex& ix : t->GetIndexes()) {
            // These starting values remain for statistics, which have no entry in indexRowsets; a
            // rowset of 0 then makes add write data space 0.
            uint64_t rowset = 0;
            uint8_t type = kHeapIndexType;
            // The clustered index shares the table's rowset, so it is checked before the map,
            // where id 1 does not appear.
            if (ix.nIndId == 1) {
                rowset = s.nRowsetId;
                type = kClusteredIndexType;
            } else if (auto it = s.indexRowsets.find(ix.nIndId); it != s.indexRowsets.end()) {
                rowset = it->second;
                type = kNonclusteredIndexType;
            }
            add(ix.nIndId, &ix.strName, IndexStatus2005(ix), ix.nFillFactor, type, rowset);
        }
    }
    return rows;
}

// Collects module texts, column properties and index values. Building the rows also stores long
// texts on pages through StoreOffRow, so WriteCatalog runs this builder once and before
// sysallocunits is made.
std::vector<Bytes> CCatalogWriter2005::ObjValuesRows(CTestDatabase& db) {
    std::vector<Bytes> rows;
    STAllocUnit& offRow = db.SystemUnit(kSysObjValuesId, kSystemLobAllocUnitHi);
    for (const auto& o : db.GetObjects()) {
        for (const STModuleText& text : o->GetTexts()) {
            // UTF-16 is used when the text is marked and not flagged 8-bit; otherwise it is stored
            // as narrow text. The same flag picks the form written into value below, so bytes and
            // form agree.
            const bool wide = text.bMarked && !text.b8Bit;
            const Bytes bytes = wide ? Utf16BytesFromUtf8(text.strText) : db.NarrowModuleText(text.strText);
            CSysRecord r = Row(g_objValues);
            // A procedure's text is kept under its number, every other module's under 0.
            r.SetInt("valclass", kModuleTextClass).SetInt("objid", o->GetId());
            r.SetInt("subobjid", o->GetXType() == "P " ? text.nNumber : 0);
            // value is a six-byte variant: type, version, then a four-byte number giving the form.
            // With bValueLost it stays unset, and the row no longer says how to read the text.
            if (!text.bValueLost) {
                Bytes form = {kVariantInt, kVariantVersion};
                AppendU32(form, static_cast<uint32_t>(wide ? kModuleTextUtf16 : kModuleText8Bit));
                r.SetBytes("value", form);
            }
            // Text goes off-row when the description asks for it or when it exceeds
            // kInRowModuleLimit; text of exactly the limit stays in the row. The record then holds
            // what StoreOffRow returned, marked complex so that it is not taken for the text
            // itself.
            if (text.bOffRow || bytes.size() > kInRowModuleLimit)
                r.SetBytes("imageval", db.StoreOffRow(offRow, bytes, kMaxValueRoot), true);
            else
                r.SetBytes("imageval", bytes);
            rows.push_back(r.Build());
        }
        // A table's indexes and statistics have rows too, under the table's id; so have the
        // properties of its columns.
        if (const auto* t = dynamic_cast<const CTestTable*>(o.get())) {
            for (const STTestColumn& c : t->GetColumns()) {
                // Writes one column property as an int variant. valnum tells apart several values
                // of one class for the same column, as the two vector rows below need.
                auto property = [&](uint8_t valueClass, int32_t valueNumber, uint32_t value) {
                    CSysRecord r = Row(g_objValues);
                    r.SetInt("valclass", valueClass).SetInt("objid", t->GetId()).SetInt("subobjid", c.nColId);
                    r.SetInt("valnum", valueNumber);
                    Bytes variant = {kVariantInt, kVariantVersion};
                    AppendU32(variant, value);
                    r.SetBytes("value", variant);
                    rows.push_back(r.Build());
                };
                // Values 1 and 2, ROW START and ROW END, are already carried by the status bits of
                // syscolpars, so just the later kinds need a row.
                if (c.nGeneratedAlways > kGeneratedRowEnd) property(kGeneratedAlwaysClass, 0, c.nGeneratedAlways);
                if (c.nGraphType != 0) property(kGraphColumnClass, 0, c.nGraphType);
                // A negative base type means the column is no vector; 0 is a real base type and
                // must pass this test.
                if (c.nVectorBaseType >= 0) {
                    // The element count is worked out from the stored length: 8 bytes are taken
                    // off, and the rest is divided by the element width. Length 20 with base type
                    // 0 gives (20 - 8) / 4 = 3, and length 14 with base type 1 gives (14 - 8) / 2
                    // = 3.
                    const int16_t width = c.nVectorBaseType == 1 ? 2 : 4;
                    property(kVectorPropertyClass, 0, uint32_t((c.type.nLength - 8) / width));
                    property(kVectorPropertyClass, 1, uint32_t(c.nVectorBaseType));
                }
            }
            // Statistics are included, because GetIndexes() holds them beside the real indexes;
            // the index id takes the place of the column id in subobjid.
            for (const STTestIndex& ix : t->GetIndexes()) {
                CSysRecord r = Row(g_objValues);
                r.SetInt("valclass", kIndexValueClass).SetInt("objid", t->GetId()).SetInt("subobjid", ix.nIndId);
                r.SetBytes("imageval", kIndexValue);
                rows.push_back(r.Build());
            }
        }
    }
    return rows;
}

void CCatalogWriter2005::WriteCatalog(CTestDatabase& db) {
    const std::vector<STTableWriter> tables = Tables();
    // Points into the local list, which is const and lives to the end of the method.
    const STTableWriter* allocUnits = nullptr;
    for (const STTableWriter& w : tables) {
        if (w.table.nObjectId == kSysAllocUnitsId) {
            allocUnits = &w;
            continue;
        }
        // sysallocunits is held back above because the units placed here must have their pages
        // before its rows can name them.
        db.PlaceRecords(SystemDataUnit(db, w.table), w.rows(db), true);
    }
    // User types and foreign keys have base tables of their own; a description without them
    // leaves the file as it was.
    std::vector<STSystemTable2005> schemaTables;
    // Table types need syssingleobjrefs for their link to an object, even when the description has
    // no foreign key.
    const bool tableTypes = std::any_of(db.GetUserTypes().begin(), db.GetUserTypes().end(),
                                        [](const STTestUserType& t) { return t.nTableObjectId != 0; });
    if (!db.GetUserTypes().empty())
        schemaTables.push_back({"sysscalartypes", kSysScalarTypesId, kSchemaTablesAllocUnitHi, &g_scalarTypes});
    if (!db.GetReferences().empty() || tableTypes)
        schemaTables.push_back({"syssingleobjrefs", kSysSingleObjRefsId, kSchemaTablesAllocUnitHi, &g_singleObjRefs});
    // Uses the same test as ClsObjsRows, so data space rows cannot be wanted while their table is
    // left out.
    if (!db.GetSchemas().empty() || HasDataSpaces(db))
        schemaTables.push_back({"sysclsobjs", kSysClsObjsId, kSchemaTablesAllocUnitHi, &g_clsObjs});
    // A database of several files lists them: the primary and log file in sysfiles1, every
    // file in sysdbfiles (2005) or sysprufiles (2008 and later).
    const bool is2008 = db.GetDbiVersion() >= kFirstDbiVersion2008;
    const uint32_t fileListId = is2008 ? ferrox::filecatalog::kSysPruFilesId : ferrox::filecatalog::kSysDbFilesId;
    if (db.HasSecondaryFiles()) {
        schemaTables.push_back({"sysfiles1", ferrox::filecatalog::kSysFiles1Id, 0, &SysFiles1Layout()});
        schemaTables.push_back({is2008 ? "sysprufiles" : "sysdbfiles", fileListId, ferrox::filecatalog::kFilesAllocUnitHi,
                                &SysFileListLayout(is2008)});
    }
    // The builder is chosen by object id, and an unmatched id falls through to SingleObjRefsRows,
    // so a table added to schemaTables needs a branch of its own here.
    for (const STSystemTable2005& table : schemaTables) {
        const std::vector<Bytes> schemaRows = table.nObjectId == kSysScalarTypesId      ? ScalarTypesRows(db)
                                              : table.nObjectId == kSysClsObjsId        ? ClsObjsRows(db)
                                              : table.nObjectId == ferrox::filecatalog::kSysFiles1Id ? SysFiles1Rows(db, false)
                                              : table.nObjectId == fileListId           ? FileListRows(db, is2008)
                                                                                        : SingleObjRefsRows(db);
        db.PlaceRecords(SystemDataUnit(db, table), schemaRows, true);
        // These tables are not in Tables(), so the loop at the end does not reach them and their
        // IAM chains are written here.
        db.WriteIamChain(SystemDataUnit(db, table));
    }
    if (!allocUnits) return;
    // sysallocunits describes its own pages and every IAM page: place it once to learn them,
    // then again with the final pointers (the records keep their sizes and their pages).
    for (int pass = 0; pass < 2; ++pass) {
        // In the first pass the rows still lack the pages of sysallocunits itself and the IAM
        // pages written just below. The second pass rebuilds the same number of rows from the same
        // units, now with those pointers filled in.
        db.PlaceRecords(SystemDataUnit(db, allocUnits->table), allocUnits->rows(db), true);
        for (const STTableWriter& w : tables) {
            db.WriteIamChain(SystemDataUnit(db, w.table));
            // The off-row units need chains as well, since AllocUnitsRows also writes a first IAM
            // page for them.
            db.WriteIamChain(db.SystemUnit(w.table.nObjectId, kSystemLobAllocUnitHi));
        }
    }
}

}  // namespace testdb
