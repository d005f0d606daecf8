#pragma once
// The allocation maps of a writer-made file, as a server keeps them: a PFS page every 8088 pages
// (one byte per page: allocated, mixed extent, IAM page, ghost records, how full), and in every
// GAM interval of 511232 pages its GAM (free extents), SGAM (mixed extents with a free page),
// DCM (extents changed since the last full backup: every extent in use, the database never
// backed up) and BCM (extents changed by minimally logged operations: none).
//
// Checked against the first interval of the real files (539, 611, 655, 661 and 852): pages 0..3
// and 6, 7 are the file header, PFS, GAM, SGAM, DCM and BCM pages (PFS byte 0x44), pages 4 and 5
// stay unused (0x00), the boot page's extent is a mixed one; a page of a mixed extent never used
// has no bit set, one given back keeps all but the allocated bit (0x20, 0x28, 0x30); GAM bits of
// extents past the file's end are set (free), SGAM and BCM bits there clear, and the DCM marks
// the extent of every PFS page of the interval, past the end too. The later intervals' maps sit
// at the same distances from the interval's start (GAM at +0, SGAM +1, DCM +6, BCM +7; see
// pages/PageFormat.h): the writer hands out no page of an extent that holds a map page, as it
// leaves pages 4 and 5 alone.
#include <cstdint>
#include <vector>

#include "TestPage.h"

namespace testdb {

// True when the extent holds a page of fixed place (file header, boot page, a map page).
bool HoldsFixedPage(uint32_t extent);

class CAllocationMaps {
public:
    // Every page of fixed place inside the file is in use, the others free until marked.
    explicit CAllocationMaps(uint32_t pageCount);

    // Pages of the extent go to single-page allocations of several objects.
    void MixedExtent(uint32_t extent);
    // A page an object holds; its fullness is kept only where the server keeps it (heap data
    // pages and long-value pages).
    void PageInUse(uint32_t pageNo, const CTestPage& page, bool tracksFreeSpace);
    // A page its object gave back. keepInPfs: its PFS byte still says allocated, and only the GAM
    // page, once the whole extent is free, says otherwise.
    void PageFreed(uint32_t pageNo, bool keepInPfs);
    // A page of fixed place the file does not have (the boot page of a secondary file): never used.
    void PageNeverUsed(uint32_t pageNo);

    // The PFS pages and each interval's four extent maps, for every such page inside the file.
    std::vector<CTestPage> Pages() const;

private:
    uint8_t PfsByte(uint32_t pageNo) const;
    bool IsExtentFree(uint32_t extent) const;
    bool IsMixedWithFreePage(uint32_t extent) const;
    std::vector<uint32_t> IntervalExtents(uint32_t firstPage, uint16_t headerWord) const;

    uint32_t m_nPageCount;
    std::vector<uint8_t> m_states;  // PFS byte of each page while in use
    std::vector<bool> m_inUse;
    std::vector<bool> m_keptInPfs;
    std::vector<bool> m_mixed;      // per extent
};

}  // namespace testdb
