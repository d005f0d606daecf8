#pragma once
// The name key of a catalog index's leaf row: the system tables' indexes on names (sysobjects'
// of a 2000 file, sysschobjs' and sysclsobjs' of 2005 and later) keep, after a fixed part that
// holds the row's ids, an optional null bitmap, the variable column count and end offsets, and
// the name in UTF-16 as the first variable column. Each catalog reader reads its ids from the
// fixed part; the name is read here once for all.
#include <cstdint>
#include <string>

namespace ferrox {

// The name of the leaf row at [off, end) of page whose fixed part ends at fixedEnd (counted
// from the row's start). False when the row is no index record with variable columns, its
// name runs outside the row, is longer than a sysname, or holds a NUL.
bool ReadIndexLeafName(const uint8_t* page, uint32_t off, uint32_t end, uint32_t fixedEnd, std::u16string& name);

}  // namespace ferrox
