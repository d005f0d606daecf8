#pragma once
// Built-in layouts of the system base tables that SQL Server 2008 and later changed: sysrscols
// takes the place of sysrowsetcolumns and syshobtcolumns, and sysrowsets grows. Every other
// system table is read with its 2005 layout.
#include <cstddef>
#include <cstdint>

#include "catalog/SqlTable.h"
#include "catalog2005/SystemLayouts2005.h"

namespace ferrox::sys2008 {

constexpr uint32_t kSysRsColsId = 3;

// sysrowsets: the 2005 fields, then these.
enum ERowsets : size_t { kRsCmprLevel = sys2005::kRsColumns, kRsFillFact, kRsMaxNullBit, kRsMaxLeaf,
                         kRsMaxInt, kRsMinLeaf, kRsMinInt, kRsColumns };
enum ERsCols : size_t { kRcRsId, kRcRsColId, kRcHbColId, kRcRcModified, kRcTi, kRcCid, kRcOrdKey,
                        kRcMaxInRowLen, kRcStatus, kRcOffset, kRcNullBit, kRcBitPos, kRcColumns };

// sysrowsets.cmprlevel.
constexpr uint8_t kNoCompression = 0;
constexpr uint8_t kRowCompression = 1;
constexpr uint8_t kPageCompression = 2;
constexpr uint8_t kColumnstore = 3;
constexpr uint8_t kColumnstoreArchive = 4;

}  // namespace ferrox::sys2008

namespace ferrox {

// Each appends its layout to the table's column list; false only for a null table.
bool DescribeSysRowsets2008(CSqlTable* table);
bool DescribeSysRsCols(CSqlTable* table);

}  // namespace ferrox
