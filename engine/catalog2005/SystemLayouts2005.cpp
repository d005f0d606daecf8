/*
 * Holds the column layouts of the system base tables as constant arrays and copies one into a
 * pseudo table on request. An entry gives name, type, byte width and position in the record. The
 * parser calls a Describe function before decoding, and the decoded row then has one entry per
 * array element in the same order, which is how the builders find a field. Array order therefore
 * has to match the enumerations in the header, even where it differs from the byte order in the
 * record.
 */
#include "catalog2005/SystemLayouts2005.h"

#include <iterator>

#include "catalog2005/LayoutDescription.h"

namespace ferrox {
namespace {

using namespace layout;

// Fixed columns start at 4, behind the record's two status bytes and the two-byte offset that
// closes the fixed part. Each next position is the previous one plus its width: nsid at 8 is 4
// wide, so nsclass is at 12 and status at 13. A negative position counts variable-length columns
// instead, -1 being the first.
constexpr STLayoutColumn kSchObjs[] = {
    {u"id", kInt, 4, 4},          {u"name", kNVarChar, 256, -1}, {u"nsid", kInt, 4, 8},
    {u"nsclass", kTinyInt, 1, 12}, {u"status", kInt, 4, 13},      {u"type", kChar, 2, 17},
    {u"pid", kInt, 4, 19},        {u"pclass", kTinyInt, 1, 23},  {u"intprop", kInt, 4, 24},
    {u"created", kDateTime, 8, 28}, {u"modified", kDateTime, 8, 36},
};
constexpr STLayoutColumn kRowsets[] = {
    {u"rowsetid", kBigInt, 8, 4}, {u"ownertype", kTinyInt, 1, 12}, {u"idmajor", kInt, 4, 13},
    {u"idminor", kInt, 4, 17},    {u"numpart", kInt, 4, 21},       {u"status", kInt, 4, 25},
    {u"fgidfs", kSmallInt, 2, 29}, {u"rcrows", kBigInt, 8, 31},
};
// Two variable columns: name is the first (-1) and idtval the second (-2), whatever their places
// in the array. length is a signed 16-bit value, so the -1 that marks a max type survives when it
// is read as I16.
constexpr STLayoutColumn kColPars[] = {
    {u"id", kInt, 4, 4},           {u"number", kSmallInt, 2, 8},  {u"colid", kInt, 4, 10},
    {u"name", kNVarChar, 256, -1}, {u"xtype", kTinyInt, 1, 14},   {u"utype", kInt, 4, 15},
    {u"length", kSmallInt, 2, 19}, {u"prec", kTinyInt, 1, 21},    {u"scale", kTinyInt, 1, 22},
    {u"collationid", kInt, 4, 23}, {u"status", kInt, 4, 27},      {u"maxinrow", kSmallInt, 2, 31},
    {u"xmlns", kInt, 4, 33},       {u"dflt", kInt, 4, 37},        {u"chk", kInt, 4, 41},
    {u"idtval", kVarBinary, 64, -2},
};
constexpr STLayoutColumn kRowsetColumns[] = {
    {u"rowsetid", kBigInt, 8, 4}, {u"rowsetcolid", kInt, 4, 12}, {u"hobtcolid", kInt, 4, 16},
    {u"status", kInt, 4, 20},     {u"rcmodified", kBigInt, 8, 24}, {u"maxinrowlen", kSmallInt, 2, 32},
};
// offsetleaf and offsetint are signed, because SQL Server gives variable-length columns negative
// offsets. The bit positions are needed beside them since several bit columns can share one byte.
constexpr STLayoutColumn kHobtColumns[] = {
    {u"hobtid", kBigInt, 8, 4},        {u"hobtcolumnid", kInt, 4, 12},  {u"status", kInt, 4, 16},
    {u"ordkey", kSmallInt, 2, 20},     {u"xtype", kTinyInt, 1, 22},     {u"length", kSmallInt, 2, 23},
    {u"prec", kTinyInt, 1, 25},        {u"scale", kTinyInt, 1, 26},     {u"collationid", kInt, 4, 27},
    {u"offsetleaf", kSmallInt, 2, 31}, {u"offsetint", kSmallInt, 2, 33}, {u"bitposleaf", kTinyInt, 1, 35},
    {u"bitposint", kTinyInt, 1, 36},   {u"nullbitleaf", kSmallInt, 2, 37}, {u"nullbitint", kSmallInt, 2, 39},
};
// The three page pointers are 6 bytes each, a 4-byte page number followed by a 2-byte file number,
// hence the positions 27, 33 and 39. fields::PagePointer takes just the first four bytes.
constexpr STLayoutColumn kAllocUnits[] = {
    {u"auid", kBigInt, 8, 4},        {u"type", kTinyInt, 1, 12},      {u"ownerid", kBigInt, 8, 13},
    {u"status", kInt, 4, 21},        {u"fgid", kSmallInt, 2, 25},     {u"pgfirst", kBinary, 6, 27},
    {u"pgroot", kBinary, 6, 33},     {u"pgfirstiam", kBinary, 6, 39}, {u"pcused", kBigInt, 8, 45},
    {u"pcdata", kBigInt, 8, 53},     {u"pcreserved", kBigInt, 8, 61},
};
// intprop is declared two bytes wide although the next column starts four bytes later: only
// the column id in its low half is wanted.
constexpr STLayoutColumn kIsCols[] = {
    {u"idmajor", kInt, 4, 4},  {u"idminor", kInt, 4, 8},      {u"subid", kInt, 4, 12},
    {u"status", kInt, 4, 16},  {u"intprop", kInt, 2, 20},     {u"tinyprop1", kTinyInt, 1, 24},
    {u"tinyprop2", kTinyInt, 1, 25},
};
constexpr STLayoutColumn kIdxStats[] = {
    {u"id", kInt, 4, 4},          {u"indid", kInt, 4, 8},          {u"name", kNVarChar, 256, -1},
    {u"status", kInt, 4, 12},     {u"intprop", kInt, 4, 16},       {u"fillfact", kTinyInt, 1, 20},
    {u"type", kTinyInt, 1, 21},   {u"tinyprop", kTinyInt, 1, 22},  {u"dataspace", kInt, 4, 23},
    {u"lobds", kInt, 4, 27},      {u"rowset", kBigInt, 8, 31},
};
// imageval has no width limit, so its bytes may be moved to a side file; a builder should take it
// through fields::Bytes, Wide or Ansi, since the integer readers give 0 for such an entry.
constexpr STLayoutColumn kObjValues[] = {
    {u"valclass", kTinyInt, 1, 4}, {u"objid", kInt, 4, 5},           {u"subobjid", kInt, 4, 9},
    {u"valnum", kInt, 4, 13},      {u"value", kSqlVariant, 8016, -1}, {u"imageval", kVarBinary, kUnlimited, -2},
};
constexpr STLayoutColumn kSingleObjRefs[] = {
    {u"class", kTinyInt, 1, 4},    {u"depid", kInt, 4, 5},       {u"depsubid", kInt, 4, 9},
    {u"indepid", kInt, 4, 13},     {u"indepsubid", kInt, 4, 17}, {u"status", kInt, 4, 21},
};
constexpr STLayoutColumn kScalarTypes[] = {
    {u"id", kInt, 4, 4},               {u"schid", kInt, 4, 8},        {u"name", kNVarChar, 256, -1},
    {u"xtype", kTinyInt, 1, 12},       {u"length", kSmallInt, 2, 13}, {u"prec", kTinyInt, 1, 15},
    {u"scale", kTinyInt, 1, 16},       {u"collationid", kInt, 4, 17}, {u"status", kInt, 4, 21},
    {u"created", kDateTime, 8, 25},    {u"modified", kDateTime, 8, 33}, {u"dflt", kInt, 4, 41},
    {u"chk", kInt, 4, 45},
};
// value is at -2 here because name takes the first variable slot, while the column of the same
// type in kObjValues is at -1.
constexpr STLayoutColumn kXProps[] = {
    {u"class", kTinyInt, 1, 4}, {u"id", kInt, 4, 5}, {u"subid", kInt, 4, 9},
    {u"name", kNVarChar, 256, -1}, {u"value", kSqlVariant, 8016, -2},
};
constexpr STLayoutColumn kClsObjs[] = {
    {u"class", kTinyInt, 1, 4},      {u"id", kInt, 4, 5},        {u"name", kNVarChar, 256, -1},
    {u"status", kInt, 4, 9},         {u"type", kChar, 2, 13},    {u"intprop", kInt, 4, 15},
    {u"created", kDateTime, 8, 19},  {u"modified", kDateTime, 8, 27},
};

// The last enumerator of each enumeration equals its column count: kXpClass is 0 and kXpValue is
// 4, so kXpColumns is 5, the size of kXProps. A column added on one side only stops the build. Two
// columns swapped in an array still pass, so their order has to be compared by hand.
static_assert(std::size(kClsObjs) == sys2005::kCoColumns);
static_assert(std::size(kSingleObjRefs) == sys2005::kSrColumns);
static_assert(std::size(kScalarTypes) == sys2005::kStColumns);
static_assert(std::size(kXProps) == sys2005::kXpColumns);
static_assert(std::size(kSchObjs) == sys2005::kSchColumns);
static_assert(std::size(kRowsets) == sys2005::kRsColumns);
static_assert(std::size(kColPars) == sys2005::kCpColumns);
static_assert(std::size(kRowsetColumns) == sys2005::kRcColumns);
static_assert(std::size(kHobtColumns) == sys2005::kHcColumns);
static_assert(std::size(kAllocUnits) == sys2005::kAuColumns);
static_assert(std::size(kIsCols) == sys2005::kIcColumns);
static_assert(std::size(kIdxStats) == sys2005::kIsColumns);
static_assert(std::size(kObjValues) == sys2005::kOvColumns);

}  // namespace

// These functions share one signature so that LoadSystemTable can take any of them as its describe
// argument. Since they append, the table should be new; a second call would add the columns again
// and shift no earlier entry but double the row's layout.
bool DescribeSysSchObjs(CSqlTable* table) { return Describe(table, kSchObjs); }
bool DescribeSysRowsets(CSqlTable* table) { return Describe(table, kRowsets); }
bool DescribeSysColPars(CSqlTable* table) { return Describe(table, kColPars); }
bool DescribeSysRowsetColumns(CSqlTable* table) { return Describe(table, kRowsetColumns); }
bool DescribeSysHobtColumns(CSqlTable* table) { return Describe(table, kHobtColumns); }
bool DescribeSysAllocUnits(CSqlTable* table) { return Describe(table, kAllocUnits); }
bool DescribeSysIsCols(CSqlTable* table) { return Describe(table, kIsCols); }
bool DescribeSysIdxStats(CSqlTable* table) { return Describe(table, kIdxStats); }
bool DescribeSysObjValues(CSqlTable* table) { return Describe(table, kObjValues); }
bool DescribeSysSingleObjRefs(CSqlTable* table) { return Describe(table, kSingleObjRefs); }
bool DescribeSysScalarTypes(CSqlTable* table) { return Describe(table, kScalarTypes); }
bool DescribeSysXProps(CSqlTable* table) { return Describe(table, kXProps); }
bool DescribeSysClsObjs(CSqlTable* table) { return Describe(table, kClsObjs); }

}  // namespace ferrox
