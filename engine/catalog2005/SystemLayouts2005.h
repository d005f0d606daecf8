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

}  // namespace ferrox
