#pragma once
// Tables whose allocation unit the catalog lost (its sysallocunits or sysrowsets row): the data
// pages of every user allocation unit that no table claims are found by their headers, and a
// unit whose records fit the column layout of exactly one such table (and no other unit fits
// that table) becomes that table's storage. Records never go to a table they do not fit.
class CSqlDataContainer;

namespace ferrox::sys2005 {

void AdoptOrphanAllocUnits(CSqlDataContainer* container);

}  // namespace ferrox::sys2005
