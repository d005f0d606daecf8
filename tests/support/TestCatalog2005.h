#pragma once
// The SQL Server 2005 catalog of a test database: the nine system base tables sysschobjs (34),
// sysrowsets (5), syscolpars (41), sysrowsetcolumns (4), syshobtcolumns (13), sysallocunits (7),
// sysiscols (55), sysidxstats (54) and sysobjvalues (60).
//
// How a 2005 server lays them out, and what the writer does alike (checked against the 611
// files of the real-data folder):
// - a page header carries its allocation unit's id in two parts: the 16-bit top bits at
//   offset 6, bits 16..47 at offset 24. System base tables show 0 (sysrowsetcolumns,
//   sysrowsets, sysallocunits, syshobtcolumns) or 1 (the others) at offset 6, the large-value
//   pages of sysobjvalues 255; user tables 256, with small numbers at offset 24 that collide
//   with the system object ids (Subtext pages 8, 16, 37);
// - a user table has a rowset (sysrowsets, the id that syshobtcolumns, sysrowsetcolumns and
//   sysallocunits join on) and up to three allocation units: in-row data (type 1), large
//   values (2) and row-overflow values (3);
// - syscolpars.status bit 0 is NOT NULL, bit 2 identity; idtval holds three values of the
//   column's width and a flag byte that a 2005 server leaves 0;
// - a dropped column keeps its place in the records and its syshobtcolumns row, leaves
//   syscolpars, and is numbered 65536 and on in sysrowsetcolumns; an altered column takes a
//   new physical id but keeps its offset and null bit, its old physical id staying behind as
//   a dropped one, so the columns after it have physical ids one above their null bits
//   (Subtext's subtext_Config, column BlogGroupId); the null bitmap is indexed by nullbitleaf;
// - module texts are one sysobjvalues row each (value class 1, a procedure's under its number),
//   imageval holding the text in the row or, when long, on large-value pages, and value an int
//   variant saying how (0 UTF-16LE, 2 8-bit; left NULL for a text the description does not
//   mark, which is then 8-bit); tables have rows of value class 60 for their indexes and
//   statistics;
// - schemas are sysclsobjs rows of class 50 (id, name), objects name theirs in sysschobjs.nsid,
//   user types in sysscalartypes.schid;
// - sysiscols lists index keys (status 0x3, key ordinal in tinyprop1; 0x4 descending),
//   included columns (0x13, ordinal 0) and statistics columns (status 0x1, tinyprop1 0), each
//   index's rows in column id order (subid);
// - user types are sysscalartypes rows (id 257 and on), foreign keys syssingleobjrefs rows
//   (class 27 referenced table and key index, 28/29 the column pairs by ordinal);
// - IAM pages carry the id of the unit they map.
// Differences, on purpose: the system base tables' own columns are listed in syscolpars only
// (sysrowsetcolumns and syshobtcolumns describe user rowsets), rcrows of system rowsets is 0,
// and no index pages are written (pgroot of a clustered table is its first data page).
//
// The writer is a list of system tables, each with its layout and one function making its
// rows, so a later version's catalog (sysrscols in place of the two column tables, more base
// tables) derives from it by changing the list.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestCatalog2000.h"
#include "TestDatabase.h"
#include "TestRecord.h"

namespace testdb {

constexpr uint32_t kSysRowsetColumnsId = 4;
constexpr uint32_t kSysRowsetsId = 5;
constexpr uint32_t kSysAllocUnitsId = 7;
constexpr uint32_t kSysHobtColumnsId = 13;
constexpr uint32_t kSysSchObjsId = 34;
constexpr uint32_t kSysColParsId = 41;
constexpr uint32_t kSysIdxStatsId = 54;
constexpr uint32_t kSysIsColsId = 55;
constexpr uint32_t kSysObjValuesId = 60;
// Written only when the description has user types or foreign keys (table types), schemas.
constexpr uint32_t kSysScalarTypesId = 50;
constexpr uint32_t kSysSingleObjRefsId = 74;
constexpr uint32_t kSysClsObjsId = 64;

// Top bits (page header offset 6) of user tables' allocation units, and of the large-value
// unit of a system table.
constexpr uint16_t kUserAllocUnitHi = 256;
constexpr uint16_t kSystemLobAllocUnitHi = 255;

// sysallocunits.type.
constexpr uint8_t kInRowDataUnit = 1;
constexpr uint8_t kLobDataUnit = 2;
constexpr uint8_t kRowOverflowUnit = 3;

// The 64-bit allocation-unit id of a unit, as its page headers spell it.
uint64_t AllocUnitId(const STAllocUnit& unit);
uint64_t MakeAllocUnitId(uint16_t hi, uint32_t middle);

// One system base table: its name, object id, the top bits its pages carry and its layout.
struct STSystemTable2005 {
    const char* pszName;
    uint32_t nObjectId;
    uint16_t nAllocUnitHi;
    const std::vector<STSysColumn>* pLayout;
};

// What AssignStorage decides for a user table: its rowset and its three allocation units
// (the units' page ids are set on the table's STAllocUnits), and the rowsets of its
// nonclustered indexes by index id.
struct STTableStorage2005 {
    uint64_t nRowsetId = 0;
    uint64_t nInRowUnitId = 0;
    uint64_t nLobUnitId = 0;
    uint64_t nOverflowUnitId = 0;
    std::map<int16_t, uint64_t> indexRowsets;
    // A partitioned table's rowsets and in-row units of partitions 2 ...
    std::vector<uint64_t> laterRowsets;
    std::vector<uint64_t> laterUnits;
    bool bPagesFrom2000 = false;  // pages keep the 2000 header (object id, 0) after an upgrade
};

// The layouts, in column id order.
const std::vector<STSysColumn>& SysSchObjsLayout();
const std::vector<STSysColumn>& SysRowsetsLayout();
const std::vector<STSysColumn>& SysColParsLayout();
const std::vector<STSysColumn>& SysRowsetColumnsLayout();
const std::vector<STSysColumn>& SysHobtColumnsLayout();
const std::vector<STSysColumn>& SysAllocUnitsLayout();
const std::vector<STSysColumn>& SysIsColsLayout();
const std::vector<STSysColumn>& SysIdxStatsLayout();
const std::vector<STSysColumn>& SysObjValuesLayout();
const std::vector<STSysColumn>& SysScalarTypesLayout();
const std::vector<STSysColumn>& SysSingleObjRefsLayout();
const std::vector<STSysColumn>& SysClsObjsLayout();

// sysidxstats.status of an index as a 2005 server writes it (0x3, then unique 0x8, primary key
// 0x20, unique constraint 0x40 …), from the 2000-style status of the description.
uint32_t IndexStatus2005(const STTestIndex& index);

class CCatalogWriter2005 : public ICatalogWriter {
public:
    void AssignStorage(CTestDatabase& db) override;
    void WriteCatalog(CTestDatabase& db) override;

    // Before Build: the table's pages keep the headers they had before an upgrade from 2000.
    CCatalogWriter2005& PagesFrom2000(const std::string& table);

    // After Build.
    const STTableStorage2005* GetStorage(uint32_t tableId) const;
    // The unit a system base table's rows are placed on (its data pages carry its top bits).
    static STAllocUnit& SystemDataUnit(CTestDatabase& db, const STSystemTable2005& table);
    // Module texts longer than this many bytes go to sysobjvalues' large-value pages.
    static constexpr size_t kInRowModuleLimit = 4000;

protected:
    using RowMaker = std::function<std::vector<Bytes>(CTestDatabase&)>;
    struct STTableWriter {
        STSystemTable2005 table;
        RowMaker rows;
    };
    // The base tables in the order their pages are placed; sysallocunits, which describes
    // every unit's pages, is placed last, twice.
    virtual std::vector<STTableWriter> Tables();
    const std::vector<STSystemTable2005>& SystemTables();

    std::vector<Bytes> SchObjsRows(CTestDatabase& db);
    std::vector<Bytes> RowsetsRows(CTestDatabase& db);
    std::vector<Bytes> ColParsRows(CTestDatabase& db);
    std::vector<Bytes> RowsetColumnsRows(CTestDatabase& db);
    std::vector<Bytes> HobtColumnsRows(CTestDatabase& db);
    std::vector<Bytes> AllocUnitsRows(CTestDatabase& db);
    std::vector<Bytes> IsColsRows(CTestDatabase& db);
    std::vector<Bytes> IdxStatsRows(CTestDatabase& db);
    std::vector<Bytes> ObjValuesRows(CTestDatabase& db);
    std::vector<Bytes> ScalarTypesRows(CTestDatabase& db);
    std::vector<Bytes> SingleObjRefsRows(CTestDatabase& db);
    std::vector<Bytes> ClsObjsRows(CTestDatabase& db);

    std::map<uint32_t, STTableStorage2005> m_storage;
    std::vector<std::string> m_pagesFrom2000;
    std::vector<STSystemTable2005> m_systemTables;
};

}  // namespace testdb
