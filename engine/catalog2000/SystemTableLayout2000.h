#pragma once
// The built-in column layouts of the four SQL Server 2000 system tables the catalog is rebuilt
// from. A record store row of a system table carries one field per layout column in this
// order, so the field enums double as indexes into a row. The synthetic-database writer of
// the tests lays its system rows out from the same tables.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pages/PageFormat.h"

namespace ferrox::sys2000 {

// SQL Server 2000 object ids of the system tables.
constexpr uint32_t kSysObjectsId = 1;
constexpr uint32_t kSysIndexesId = 2;
constexpr uint32_t kSysColumnsId = 3;
constexpr uint32_t kSysCommentsId = 6;
constexpr uint32_t kSysTypesId = 4;
constexpr uint32_t kSysReferencesId = 14;
constexpr uint32_t kSysUsersId = 10;
constexpr uint32_t kSysFileGroupsId = 96;
// The filegroup every database has.
constexpr int16_t kPrimaryFileGroupId = 1;

// Storage type codes the layouts use; name columns are nvarchar with the sysname user type.
constexpr uint8_t kImage = 34;
constexpr uint8_t kTinyInt = 48;
constexpr uint8_t kSmallInt = 52;
constexpr uint8_t kInt = 56;
constexpr uint8_t kDateTime = 61;
constexpr uint8_t kBigInt = 127;
constexpr uint8_t kVarBinary = 165;
constexpr uint8_t kBinary = 173;
constexpr uint8_t kChar = 175;
constexpr uint8_t kNVarChar = 231;
constexpr int16_t kSysName = 256;

struct STSystemColumn {
    const char16_t* pszName;
    uint8_t nDataType;
    int16_t nUserDataType;
    int16_t nLength;
    int16_t nXOffset;  // > 0 fixed offset in the record (header counted); -n: n-th variable column
};

enum ESysObjectsField : size_t {
    kObjName, kObjId, kObjXType, kObjUid, kObjInfo, kObjStatus, kObjBaseSchemaVer, kObjReplInfo,
    kObjParentObj, kObjCrDate, kObjFtCatId, kSysObjectsFieldCount
};

enum ESysColumnsField : size_t {
    kColName, kColId, kColXType, kColTypeStat, kColXUserType, kColLength, kColXPrec, kColXScale,
    kColColId, kColXOffset, kColBitPos, kColReserved, kColColStat, kColCDefault, kColDomain,
    kColNumber, kColColOrder, kColAutoVal, kColOffset, kColCollationId, kColLanguage,
    kSysColumnsFieldCount
};

enum ESysIndexesField : size_t {
    kIdxId, kIdxStatus, kIdxFirst, kIdxIndId, kIdxRoot, kIdxMinLen, kIdxKeyCnt, kIdxGroupId,
    kIdxDPages, kIdxReserved, kIdxUsed, kIdxRowCnt, kIdxRowModCtr, kIdxReserved3, kIdxReserved4,
    kIdxXMaxLen, kIdxMaxIRow, kIdxOrigFillFactor, kIdxStatVersion, kIdxReserved2, kIdxFirstIAM,
    kIdxImpId, kIdxLockFlags, kIdxPgModCtr, kIdxKeys, kIdxName, kIdxStatBlob, kSysIndexesFieldCount
};

enum ESysCommentsField : size_t {
    kComId, kComNumber, kComColId, kComStatus, kComCText, kSysCommentsFieldCount
};

enum ESysTypesField : size_t {
    kTypName, kTypXType, kTypStatus, kTypXUserType, kTypLength, kTypXPrec, kTypXScale, kTypTDefault,
    kTypDomain, kTypUid, kTypReserved, kTypCollationId, kSysTypesFieldCount
};

enum ESysReferencesField : size_t {
    kRefConstId, kRefFKeyId, kRefRKeyId, kRefRKeyIndId, kRefKeyCnt, kRefForKeys, kRefRefKeys,
    kSysReferencesFieldCount
};

enum ESysFileGroupsField : size_t { kFgGroupId, kFgAllocPolicy, kFgStatus, kFgGroupName, kSysFileGroupsFieldCount };

enum ESysUsersField : size_t {
    kUsrUid, kUsrStatus, kUsrName, kUsrSid, kUsrRoles, kUsrCreateDate, kUsrUpdateDate, kUsrAltUid,
    kUsrPassword, kSysUsersFieldCount
};

std::span<const STSystemColumn> SysObjectsLayout();
std::span<const STSystemColumn> SysColumnsLayout();
std::span<const STSystemColumn> SysIndexesLayout();
std::span<const STSystemColumn> SysCommentsLayout();
std::span<const STSystemColumn> SysTypesLayout();
std::span<const STSystemColumn> SysReferencesLayout();
std::span<const STSystemColumn> SysUsersLayout();
std::span<const STSystemColumn> SysFileGroupsLayout();

// sysobjects.status bits of modules and constraints.
constexpr uint32_t kObjStatusSystemNamed = 0x4;
constexpr uint32_t kObjStatusDisabled = 0x100;
constexpr uint32_t kObjStatusNotTrusted = 0x800;
constexpr uint32_t kObjStatusAnsiNulls = 0x20000000;
constexpr uint32_t kObjStatusQuotedIdentifier = 0x40000000;
constexpr uint32_t kObjStatusShipped = 0x80000000;

// systypes.xusertype above this is a type the user made; below, the server's own.
constexpr int16_t kLastSystemUserType = 256;
// sysreferences.forkeys / refkeys: keycnt 16-bit column ids.
constexpr uint32_t kReferenceKeySize = 2;

// sysindexes.status bits of rows that describe no index: statistics (the server's
// auto-created "_WA_Sys_..." rows carry 0x800060) and hypothetical indexes.
constexpr uint32_t kIndexStatusHypothetical = 0x20;
constexpr uint32_t kIndexStatusStatistics = 0x40;

// sysindexes.indid ranges.
constexpr int16_t kClusteredIndexId = 1;
constexpr int16_t kFirstDataIndexIdAbove = 2;  // indid below this holds the rows (0 heap, 1 clustered)
constexpr int16_t kLastIndexId = 254;          // 255 is the text/image data

// syscolumns.typestat bit 0 set: the column does not allow NULL.
constexpr uint8_t kTypeStatNotNull = 0x01;

}  // namespace ferrox::sys2000
