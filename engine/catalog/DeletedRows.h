#pragma once
// What a table's deleted rows came to: the rows the file still holds after DELETE, TRUNCATE
// TABLE or an index rebuild, counted by where they were found. Their decoded values are in a
// record store file of their own: one entry per column of the table, then one more, the text
// of their source ("ghost record", "freed slot", "freed page F:N").
#include <cstdint>
#include <string>

struct STDeletedRows {
    bool bScanned = false;       // looked for (the recovery was asked to)
    uint64_t nGhost = 0;         // ghost records in the slots of the table's pages
    uint64_t nFreedSlot = 0;     // whole records in page space no slot covers
    uint64_t nFreedPage = 0;     // records of pages the allocation maps no longer give the table
    // Copies equal byte for byte to a live row (left by a page split or a rebuild): counted,
    // not stored, as they were never deleted.
    uint64_t nSameAsLive = 0;
    std::u16string strStorePath;  // empty: no row stored
    // A table the catalog no longer has (dropped): its freed pages matched the layout of the
    // table named here, under whose columns its rows were read; it has no live rows. When no
    // table's layout fits them, strLayoutOf is empty and strInferredColumns names the columns
    // inferred from the records themselves.
    bool bDropped = false;
    std::u16string strLayoutOf;
    std::string strInferredColumns;

    uint64_t GetTotal() const { return nGhost + nFreedSlot + nFreedPage; }
};

// The source texts of the extra entry, and the width of the column that holds them.
inline constexpr char kGhostSource[] = "ghost record";
inline constexpr char kFreedSlotSource[] = "freed slot";
// Followed by the page as file:page ("freed page 1:80").
inline constexpr char kFreedPagePrefix[] = "freed page ";
inline constexpr int kDeletedSourceWidth = 40;
