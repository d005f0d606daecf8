#pragma once
// Built-in column layouts of the nine SQL Server 2005 system base tables the catalog is read
// from. A record store row of a system table carries one entry per layout column, in the
// order of the enumerations below.
#include <cstddef>
#include <cstdint>

#include "catalog/SqlTable.h"

namespace ferrox::sys2005 {

// System object ids of the base tables.
constexpr uint32_t kSysRowsetColumnsId = 4;
constexpr uint32_t kSysRowsetsId = 5;
constexpr uint32_t kSysAllocUnitsId = 7;
constexpr uint32_t kSysHobtColumnsId = 13;
constexpr uint32_t kSysSchObjsId = 34;
constexpr uint32_t kSysColParsId = 41;
constexpr uint32_t kSysIdxStatsId = 54;
constexpr uint32_t kSysIsColsId = 55;
constexpr uint32_t kSysObjValuesId = 60;
constexpr uint32_t kSysXPropsId = 49;
constexpr uint32_t kSysScalarTypesId = 50;
constexpr uint32_t kSysSingleObjRefsId = 74;
constexpr uint32_t kSysClsObjsId = 64;

enum ESchObjs : size_t { kSchId, kSchName, kSchNsId, kSchNsClass, kSchStatus, kSchType, kSchPid,
                         kSchPClass, kSchIntProp, kSchCreated, kSchModified, kSchColumns };
enum ERowsets : size_t { kRsRowsetId, kRsOwnerType, kRsIdMajor, kRsIdMinor, kRsNumPart, kRsStatus,
                         kRsFgIdFs, kRsRcRows, kRsColumns };
enum EColPars : size_t { kCpId, kCpNumber, kCpColId, kCpName, kCpXType, kCpUType, kCpLength, kCpPrec,
                         kCpScale, kCpCollationId, kCpStatus, kCpMaxInRow, kCpXmlNs, kCpDflt, kCpChk,
                         kCpIdtVal, kCpColumns };
enum ERowsetColumns : size_t { kRcRowsetId, kRcRowsetColId, kRcHobtColId, kRcStatus, kRcRcModified,
                               kRcMaxInRowLen, kRcColumns };
enum EHobtColumns : size_t { kHcHobtId, kHcHobtColumnId, kHcStatus, kHcOrdKey, kHcXType, kHcLength,
                             kHcPrec, kHcScale, kHcCollationId, kHcOffsetLeaf, kHcOffsetInt,
                             kHcBitPosLeaf, kHcBitPosInt, kHcNullBitLeaf, kHcNullBitInt, kHcColumns };
enum EAllocUnits : size_t { kAuAuId, kAuType, kAuOwnerId, kAuStatus, kAuFgId, kAuPgFirst, kAuPgRoot,
                            kAuPgFirstIam, kAuPcUsed, kAuPcData, kAuPcReserved, kAuColumns };
enum EIsCols : size_t { kIcIdMajor, kIcIdMinor, kIcSubId, kIcStatus, kIcIntProp, kIcTinyProp1,
                        kIcTinyProp2, kIcColumns };
enum EIdxStats : size_t { kIsId, kIsIndId, kIsName, kIsStatus, kIsIntProp, kIsFillFact, kIsType,
                          kIsTinyProp, kIsDataSpace, kIsLobDs, kIsRowset, kIsColumns };
enum EObjValues : size_t { kOvValClass, kOvObjId, kOvSubObjId, kOvValNum, kOvValue, kOvImageVal,
                           kOvColumns };
enum ESingleObjRefs : size_t { kSrClass, kSrDepId, kSrDepSubId, kSrIndepId, kSrIndepSubId, kSrStatus,
                               kSrColumns };
enum EScalarTypes : size_t { kStId, kStSchId, kStName, kStXType, kStLength, kStPrec, kStScale,
                             kStCollationId, kStStatus, kStCreated, kStModified, kStDflt, kStChk, kStColumns };
enum EXProps : size_t { kXpClass, kXpId, kXpSubId, kXpName, kXpValue, kXpColumns };
enum EClsObjs : size_t { kCoClass, kCoId, kCoName, kCoStatus, kCoType, kCoIntProp, kCoCreated, kCoModified,
                         kCoColumns };

// sysschobjs.status bits.
constexpr uint32_t kSchStatusShipped = 0x1;
constexpr uint32_t kSchStatusSystemNamed = 0x4;
constexpr uint32_t kSchStatusDisabled = 0x100;
constexpr uint32_t kSchStatusNotForReplication = 0x200;
constexpr uint32_t kSchStatusNotTrusted = 0x400;
constexpr uint32_t kSchStatusUpdateActionShift = 12;  // two bits each: 0 none, 1 cascade,
constexpr uint32_t kSchStatusDeleteActionShift = 14;  // 2 set null, 3 set default
constexpr uint32_t kSchStatusActionMask = 0x3;
constexpr uint32_t kSchStatusAnsiNulls = 0x40000;
constexpr uint32_t kSchStatusQuotedIdentifier = 0x80000;

// sysidxstats: status bit 0 set for an index, clear for a statistics row; type 1 clustered,
// 2 nonclustered (0 is the heap, the others are XML and spatial indexes).
constexpr uint32_t kIdxStatsIsIndex = 0x1;
constexpr uint8_t kIdxTypeClustered = 1;
constexpr uint8_t kIdxTypeNonclustered = 2;
// sysiscols.status bits; tinyprop1 is the key ordinal, 0 for a column that is no key.
constexpr uint32_t kIsColsDescending = 0x4;
constexpr uint32_t kIsColsIncluded = 0x10;

// syssingleobjrefs classes of a foreign key: the referenced table and its key index, then
// one row per key column (depsubid = ordinal) for the referencing and the referenced column.
constexpr uint8_t kRefClassKeyIndex = 27;
constexpr uint8_t kRefClassForeignColumn = 28;
constexpr uint8_t kRefClassReferencedColumn = 29;
// A table type (depid) and the table-type object (indepid) that holds its columns and keys.
constexpr uint8_t kRefClassTypeToTable = 36;

// sysscalartypes.id above this is a type the user made; status bit 0: NOT NULL.
constexpr uint32_t kLastSystemScalarType = 256;
// sysxprops class of object properties, and the property the server's tools mark their own
// objects with (diagram support) in place of the shipped bit.
constexpr uint8_t kXPropObjectClass = 1;
constexpr char16_t kToolsSupportProperty[] = u"microsoft_database_tools_support";

// sysobjvalues: the value class of a module's text, and the values of its `value` column that
// say how imageval holds it.
constexpr uint8_t kObjValueModuleText = 1;
// The definition of a computed column: objid the table, subobjid the column id.
constexpr uint8_t kObjValueComputedColumn = 2;
// Column properties of 2016 and later, one row per column (objid the table, subobjid the column
// id), the property an integer in the sql_variant value: how the server generates the column
// beyond a temporal period (sys.columns.generated_always_type 3 to 10), its graph part (valnum
// 0), a status of its own (valnum 0; bit 0 a ledger column dropped, bit 1 a virtual column of
// file metadata) and a vector's dimensions (valnum 0) and element type (valnum 1). The server's
// own definition of sys.columns (2022 and 2025) reads them so.
constexpr uint8_t kObjValueGeneratedAlways = 119;
constexpr uint8_t kObjValueGraphColumn = 128;
constexpr uint8_t kObjValueColumnStatus = 162;
constexpr uint8_t kObjValueVector = 183;
constexpr int64_t kColumnStatusDroppedLedger = 0x1;
constexpr int32_t kVectorBaseTypeValue = 1;
constexpr bool IsColumnPropertyClass(uint8_t valueClass) {
    return valueClass == kObjValueGeneratedAlways || valueClass == kObjValueGraphColumn ||
           valueClass == kObjValueColumnStatus || valueClass == kObjValueVector;
}
constexpr int64_t kModuleTextUtf16 = 0;
constexpr int64_t kModuleText8Bit = 2;

// sysclsobjs class of the rows that name schemas (id = the schema id objects carry as nsid).
constexpr uint8_t kClsObjSchemaClass = 50;
// Classes of the data spaces (filegroups, type "FG", and partition schemes, "PS", whose intprop
// names their function) and of partition functions. Filegroups checked on the real files
// (PRIMARY, class 31, id 1); the partition rows are unchecked: no real file has one.
constexpr uint8_t kClsObjDataSpaceClass = 31;
constexpr uint8_t kClsObjPartitionFunctionClass = 30;

// sysallocunits.type of the allocation unit holding a rowset's in-row data.
constexpr uint8_t kInRowDataUnit = 1;

}  // namespace ferrox::sys2005

namespace ferrox {

// Each appends its layout to the table's column list; false only for a null table.
bool DescribeSysSchObjs(CSqlTable* table);
bool DescribeSysRowsets(CSqlTable* table);
bool DescribeSysColPars(CSqlTable* table);
bool DescribeSysRowsetColumns(CSqlTable* table);
bool DescribeSysHobtColumns(CSqlTable* table);
bool DescribeSysAllocUnits(CSqlTable* table);
bool DescribeSysIsCols(CSqlTable* table);
bool DescribeSysIdxStats(CSqlTable* table);
bool DescribeSysObjValues(CSqlTable* table);
bool DescribeSysSingleObjRefs(CSqlTable* table);
bool DescribeSysScalarTypes(CSqlTable* table);
bool DescribeSysXProps(CSqlTable* table);
bool DescribeSysClsObjs(CSqlTable* table);

}  // namespace ferrox
