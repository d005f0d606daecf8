#pragma once
// Allocation and file-level pages: IAM pages, the file header page 0, the boot page 9 and the
// allocation maps (PFS, GAM, SGAM, DCM, BCM) in the shape real files give them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TestPage.h"

namespace testdb {

// One IAM page as a real 2000 server writes it (pubs page 87): slot 0 the 94-byte header
// record with the interval's start page pointer at +40 and 8 single-page pointers at +46,
// slot 1 the bitmap record whose 16-bit bound at +2 counts its own 4-byte header.
struct STIamPlan {
    uint32_t nPageNumber = 0;
    uint32_t nObjectId = 0;
    uint16_t nIndexId = 0;
    uint32_t nPrev = 0;
    uint32_t nNext = 0;
    uint32_t nStartPage = 0;                 // first page of the mapped interval
    std::vector<uint32_t> singlePages;       // at most 8; further entries are ignored
    std::vector<uint32_t> extents;           // extent numbers relative to nStartPage / 8
    uint16_t nBitmapBound = 0;               // 0: the full bitmap a server writes (7992)
    uint16_t nFile = 1;                      // the file it lies in and maps: every pointer names it
};
CTestPage BuildIamPage(const STIamPlan& layout);

// Page 0: file header (type 0x0F), owner 99 like every allocation page. Its record is laid
// out as a 2000 server writes it (23 variable columns; later servers add columns after the
// ones the engine reads): the database's binding id, the file id, its filegroup, its size.
struct STFileHeaderPlan {
    uint32_t nPages = 0;
    uint16_t nFileId = 1;
    uint16_t nFileGroupId = 1;
    std::array<uint8_t, 16> bindingId{};
};
CTestPage BuildFileHeaderPage(const STFileHeaderPlan& header);
// Page 9: boot page whose slot 0 record carries dbi_version at +4 and the create version at +6.
// A default collation (non-zero) makes the record long enough to hold it at 0x188.
CTestPage BuildBootPage(uint16_t dbiVersion, uint16_t createVersion, const std::u16string& databaseName,
                        int32_t defaultCollation = 0);
// A GAM, SGAM, DCM or BCM page (header word given): the IAM page's two records, its header
// record's pointers unused, with a bit set for each extent number given (relative to the start of
// the page's GAM interval). Real pages 2, 3, 6 and 7 of the 539, 611 and 655 files have this shape.
CTestPage BuildExtentMapPage(uint16_t headerWord, uint32_t pageNumber, const std::vector<uint32_t>& extents);
// A PFS page: one record, its 4-byte header, then one byte per page of its interval (the first
// count of states; the rest 0, unallocated).
CTestPage BuildPfsPage(uint32_t pageNumber, const uint8_t* states, size_t count);

constexpr uint32_t kAllocationObjectId = 99;
constexpr uint16_t kDbiVersion2000 = 539;
constexpr uint16_t kDbiVersion2005 = 611;

}  // namespace testdb
