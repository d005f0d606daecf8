#pragma once
// Tables whose allocation unit the catalog lost (its sysallocunits or sysrowsets row): the data
// pages of every user allocation unit that no table claims are found by their headers, and a
// unit whose records fit the column layout of exactly one such table (and no other unit fits
// that table) becomes that table's storage. Records never go to a table they do not fit.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

class CSqlDataContainer;
class CSqlTable;

namespace ferrox::sys2005 {

// The ids of the placeholder tables of units no catalog row names: no real object takes them,
// since real object ids are positive.
constexpr uint32_t kUnitPlaceholderIds = 0x80000000u;

// The number of tables left without storage whose rows the file may still hold.
size_t AdoptOrphanAllocUnits(CSqlDataContainer* container);

// A catalog too wrecked to name its tables (a truncated file, say), or tables left without
// storage by AdoptOrphanAllocUnits: every user allocation unit
// with data pages that no table claims becomes a placeholder table RecTab##Un (its columns are
// inferred from its records later). The number of tables made.
// Units in claimed belong to objects the catalog names although no table takes them.
size_t AdoptUnnamedAllocUnits(CSqlDataContainer* container, const std::set<uint64_t>& claimed = {});

// Every row on the table's pages (its own data pages, found through its IAM chain and its
// page list) parses under its columns: fixed part, column count, NOT NULL columns and the
// variable values' bounds; a record written before the table's last columns were added may
// hold only the first ones; a record a stripe of damage may have touched is not checked. rows: how
// many were checked (no row found is no misfit).
// laidOut: the places were laid out rather than read from the catalog, so the records may also
// hold places of dropped columns the catalog lost, after the last column or among the
// variable-length ones.
bool EveryRecordFits(const std::u16string& filePath, const CSqlTable& table, size_t* rows, bool laidOut = false);

}  // namespace ferrox::sys2005
