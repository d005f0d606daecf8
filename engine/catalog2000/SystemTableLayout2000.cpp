#include "catalog2000/SystemTableLayout2000.h"

namespace ferrox::sys2000 {

namespace {

constexpr STSystemColumn kSysObjects[] = {
    {u"name", kNVarChar, kSysName, 256, -1},
    {u"id", kInt, kInt, 4, 4},
    {u"xtype", kChar, kChar, 2, 8},
    {u"uid", kSmallInt, kSmallInt, 2, 12},
    {u"info", kSmallInt, kSmallInt, 2, 14},
    {u"status", kInt, kInt, 4, 16},
    {u"base_schema_ver", kInt, kInt, 4, 20},
    {u"replinfo", kInt, kInt, 4, 24},
    {u"parent_obj", kInt, kInt, 4, 28},
    {u"crdate", kDateTime, kDateTime, 8, 32},
    {u"ftcatid", kSmallInt, kSmallInt, 2, 40},
};

constexpr STSystemColumn kSysColumns[] = {
    {u"name", kNVarChar, kSysName, 256, -1},
    {u"id", kInt, kInt, 4, 4},
    {u"xtype", kTinyInt, kTinyInt, 1, 8},
    {u"typestat", kTinyInt, kTinyInt, 1, 9},
    {u"xusertype", kSmallInt, kSmallInt, 2, 10},
    {u"length", kSmallInt, kSmallInt, 2, 12},
    {u"xprec", kTinyInt, kTinyInt, 1, 14},
    {u"xscale", kTinyInt, kTinyInt, 1, 15},
    {u"colid", kSmallInt, kSmallInt, 2, 16},
    {u"xoffset", kSmallInt, kSmallInt, 2, 18},
    {u"bitpos", kTinyInt, kTinyInt, 1, 20},
    {u"reserved", kTinyInt, kTinyInt, 1, 21},
    {u"colstat", kSmallInt, kSmallInt, 2, 22},
    {u"cdefault", kInt, kInt, 4, 24},
    {u"domain", kInt, kInt, 4, 28},
    {u"number", kSmallInt, kSmallInt, 2, 32},
    {u"colorder", kSmallInt, kSmallInt, 2, 34},
    {u"autoval", kVarBinary, kVarBinary, 8000, -2},
    {u"offset", kSmallInt, kSmallInt, 2, 36},
    {u"collationid", kInt, kInt, 4, 38},
    {u"language", kInt, kInt, 4, 42},
};

constexpr STSystemColumn kSysIndexes[] = {
    {u"id", kInt, kInt, 4, 4},
    {u"status", kInt, kInt, 4, 8},
    {u"first", kBinary, kBinary, 6, 12},
    {u"indid", kSmallInt, kSmallInt, 2, 18},
    {u"root", kBinary, kBinary, 6, 20},
    {u"minlen", kSmallInt, kSmallInt, 2, 26},
    {u"keycnt", kSmallInt, kSmallInt, 2, 28},
    {u"groupid", kSmallInt, kSmallInt, 2, 30},
    {u"dpages", kInt, kInt, 4, 32},
    {u"reserved", kInt, kInt, 4, 36},
    {u"used", kInt, kInt, 4, 40},
    {u"rowcnt", kBigInt, kBigInt, 8, 44},
    {u"rowmodctr", kInt, kInt, 4, 52},
    {u"reserved3", kTinyInt, kTinyInt, 1, 56},
    {u"reserved4", kTinyInt, kTinyInt, 1, 57},
    {u"xmaxlen", kSmallInt, kSmallInt, 2, 58},
    {u"maxirow", kSmallInt, kSmallInt, 2, 60},
    {u"OrigFillFactor", kTinyInt, kTinyInt, 1, 62},
    {u"StatVersion", kTinyInt, kTinyInt, 1, 63},
    {u"reserved2", kInt, kInt, 4, 64},
    {u"FirstIAM", kBinary, kBinary, 6, 68},
    {u"impid", kSmallInt, kSmallInt, 2, 74},
    {u"lockflags", kSmallInt, kSmallInt, 2, 76},
    {u"pgmodctr", kInt, kInt, 4, 78},
    {u"keys", kVarBinary, kVarBinary, 1088, -1},
    {u"name", kNVarChar, kSysName, 256, -2},
    {u"statblob", kImage, kImage, 16, -3},
};

constexpr STSystemColumn kSysComments[] = {
    {u"id", kInt, kInt, 4, 4},
    {u"number", kSmallInt, kSmallInt, 2, 8},
    {u"colid", kSmallInt, kSmallInt, 2, 10},
    {u"status", kSmallInt, kSmallInt, 2, 12},
    {u"ctext", kVarBinary, kVarBinary, 8000, -1},
};

constexpr STSystemColumn kSysTypes[] = {
    {u"name", kNVarChar, kSysName, 256, -1},
    {u"xtype", kTinyInt, kTinyInt, 1, 4},
    {u"status", kTinyInt, kTinyInt, 1, 5},
    {u"xusertype", kSmallInt, kSmallInt, 2, 6},
    {u"length", kSmallInt, kSmallInt, 2, 8},
    {u"xprec", kTinyInt, kTinyInt, 1, 10},
    {u"xscale", kTinyInt, kTinyInt, 1, 11},
    {u"tdefault", kInt, kInt, 4, 12},
    {u"domain", kInt, kInt, 4, 16},
    {u"uid", kSmallInt, kSmallInt, 2, 20},
    {u"reserved", kSmallInt, kSmallInt, 2, 22},
    {u"collationid", kInt, kInt, 4, 24},
};

constexpr STSystemColumn kSysReferences[] = {
    {u"constid", kInt, kInt, 4, 4},
    {u"fkeyid", kInt, kInt, 4, 8},
    {u"rkeyid", kInt, kInt, 4, 12},
    {u"rkeyindid", kSmallInt, kSmallInt, 2, 16},
    {u"keycnt", kSmallInt, kSmallInt, 2, 18},
    {u"forkeys", kVarBinary, kVarBinary, 32, -1},
    {u"refkeys", kVarBinary, kVarBinary, 32, -2},
};

// Users and roles; sysobjects.uid and systypes.uid name an object's owner by its uid.
constexpr STSystemColumn kSysUsers[] = {
    {u"uid", kSmallInt, kSmallInt, 2, 4},
    {u"status", kSmallInt, kSmallInt, 2, 6},
    {u"name", kNVarChar, kSysName, 256, -1},
    {u"sid", kVarBinary, kVarBinary, 85, -2},
    {u"roles", kVarBinary, kVarBinary, 2048, -3},
    {u"createdate", kDateTime, kDateTime, 8, 8},
    {u"updatedate", kDateTime, kDateTime, 8, 16},
    {u"altuid", kSmallInt, kSmallInt, 2, 24},
    {u"password", kVarBinary, kVarBinary, 256, -4},
};

// The filegroups; sysindexes.groupid names the one an index's (or the rows') pages lie in.
constexpr STSystemColumn kSysFileGroups[] = {
    {u"groupid", kSmallInt, kSmallInt, 2, 4},
    {u"allocpolicy", kSmallInt, kSmallInt, 2, 6},
    {u"status", kInt, kInt, 4, 8},
    {u"groupname", kNVarChar, kSysName, 256, -1},
};

static_assert(std::size(kSysUsers) == kSysUsersFieldCount);
static_assert(std::size(kSysFileGroups) == kSysFileGroupsFieldCount);
static_assert(std::size(kSysTypes) == kSysTypesFieldCount);
static_assert(std::size(kSysReferences) == kSysReferencesFieldCount);
static_assert(std::size(kSysObjects) == kSysObjectsFieldCount);
static_assert(std::size(kSysColumns) == kSysColumnsFieldCount);
static_assert(std::size(kSysIndexes) == kSysIndexesFieldCount);
static_assert(std::size(kSysComments) == kSysCommentsFieldCount);

}  // namespace

std::span<const STSystemColumn> SysObjectsLayout() { return kSysObjects; }
std::span<const STSystemColumn> SysColumnsLayout() { return kSysColumns; }
std::span<const STSystemColumn> SysIndexesLayout() { return kSysIndexes; }
std::span<const STSystemColumn> SysCommentsLayout() { return kSysComments; }
std::span<const STSystemColumn> SysTypesLayout() { return kSysTypes; }
std::span<const STSystemColumn> SysReferencesLayout() { return kSysReferences; }
std::span<const STSystemColumn> SysUsersLayout() { return kSysUsers; }
std::span<const STSystemColumn> SysFileGroupsLayout() { return kSysFileGroups; }

}  // namespace ferrox::sys2000
