#pragma once
// The on-disk layout of a database page, declared once. The decoder, the catalog readers and
// the synthetic-database writer of the tests all take their offsets from here; no offset of a
// page structure appears as a bare number anywhere else.
#include <cstdint>

namespace ferrox::page {

constexpr uint32_t kPageSize = 8192;
constexpr int kPageShift = 13;              // page number = byte offset >> 13
constexpr uint32_t kHeaderSize = 96;        // a record offset below this lies in the header
constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kSectorCount = kPageSize / kSectorSize;

// Page header fields (offsets from the page start).
constexpr uint32_t kHeaderVersion = 0;      // 8 bits: header version (1)
constexpr uint32_t kType = 1;               // 8 bits: page type
constexpr uint32_t kHeaderWord = 0;         // 16 bits: version and type read together
constexpr uint32_t kFlagBits = 4;           // 16 bits
constexpr uint32_t kFlagBitsHigh = 5;       // 8 bits: high byte of the flag bits
constexpr uint32_t kIndexId2005Hi = 6;      // 16 bits: top bits of a 2005 allocation-unit id
constexpr uint32_t kIndexId2000 = 6;        // 16 bits: index id of a 2000 page (0 heap, 1 clustered)
constexpr uint32_t kPrevPage = 8;           // 32-bit page number + 16-bit file number
constexpr uint32_t kPrevFile = 12;
constexpr uint32_t kMinRecordLength = 14;   // 16 bits: fixed part of the page's records (pminlen)
constexpr uint32_t kNextPage = 16;
constexpr uint32_t kNextFile = 20;
constexpr uint32_t kSlotCount = 22;         // 16 bits
constexpr uint32_t kObjectId = 24;          // 32 bits
constexpr uint32_t kFreeCount = 28;         // 16 bits
constexpr uint32_t kFreeData = 30;          // 16 bits: offset of the first free byte
constexpr uint32_t kThisPage = 32;          // 32-bit page number + 16-bit file number
constexpr uint32_t kThisFile = 36;
constexpr uint32_t kReservedCount = 38;
constexpr uint32_t kLsn = 40;               // 10 bytes
constexpr uint32_t kXactReserved = 50;
constexpr uint32_t kGhostRecordCount = 58; // 16 bits: ghost records the page holds
constexpr uint32_t kTornBits = 60;          // 32 bits

constexpr uint8_t kTornBitsFlag = 0x01;     // bit 0 of kFlagBitsHigh (flag bits 0x0100)
// Bit 1 of kFlagBitsHigh (flag bits 0x0200): kTornBits holds the page checksum instead.
constexpr uint8_t kChecksumFlag = 0x02;

// Header words (version byte 1, then the page type byte).
constexpr uint16_t kDataPage = 0x0101;
constexpr uint16_t kIndexPage = 0x0201;
constexpr uint16_t kTextMixPage = 0x0301;
constexpr uint16_t kTextTreePage = 0x0401;
constexpr uint16_t kSortPage = 0x0701;
constexpr uint16_t kGamPage = 0x0801;
constexpr uint16_t kSgamPage = 0x0901;
constexpr uint16_t kIamPage = 0x0A01;
constexpr uint16_t kPfsPage = 0x0B01;
constexpr uint16_t kBootPage = 0x0D01;
constexpr uint16_t kFileHeaderPage = 0x0F01;
constexpr uint16_t kDiffMapPage = 0x1001;      // differential changed map
constexpr uint16_t kBulkMapPage = 0x1101;      // minimally logged (bulk) changed map

// A header word of a page kind the server writes (header version 1).
constexpr bool IsKnownPageKind(uint16_t word) {
    switch (word) {
    case kDataPage: case kIndexPage: case kTextMixPage: case kTextTreePage: case kSortPage: case kGamPage:
    case kSgamPage: case kIamPage: case kPfsPage: case kBootPage: case kFileHeaderPage: case kDiffMapPage:
    case kBulkMapPage: return true;
    default: return false;
    }
}

constexpr uint8_t TypeOfHeaderWord(uint16_t w) { return static_cast<uint8_t>(w >> 8); }

// A 2005 page header names its allocation unit in two parts: the 16-bit value at
// kIndexId2005Hi holds bits 48..63 of the id, the 32-bit value at kObjectId bits 16..47.
constexpr int kAllocUnitHiShift = 48;
constexpr int kAllocUnitIdShift = 16;
constexpr uint64_t AllocUnitIdOfHeader(uint16_t hi, uint32_t id) {
    return (uint64_t(hi) << kAllocUnitHiShift) | (uint64_t(id) << kAllocUnitIdShift);
}

// A 2005-or-later page belongs to the allocation unit when its header's two parts make that
// unit's id, or when it still carries the 2000 header of the object (top part 0, object id)
// from before the database was upgraded. The small number at offset 24 alone is no owner: the
// pages of other units, system tables' included, carry the same numbers.
inline bool IsPageOfAllocUnit(uint16_t hi, uint32_t id, uint64_t allocUnitId, uint32_t objectId) {
    return AllocUnitIdOfHeader(hi, id) == allocUnitId || (hi == 0 && id == objectId);
}

// Slot array: slot i's 16-bit record offset is stored at kPageSize - 2 * (i + 1).
constexpr uint32_t SlotEntryPos(uint32_t slot) { return kPageSize - 2 * (slot + 1); }
constexpr bool IsValidRecordOffset(uint32_t off) { return off >= kHeaderSize && off < kPageSize; }

// Page pointer inside headers and records: 32-bit page number, 16-bit file number.
constexpr uint32_t kPagePointerSize = 6;
constexpr uint32_t kPagePointerFile = 4;    // the 16-bit file number after the page number

// Boot page (page 9): its slot 0 record carries the database information; dbi_version is a
// 16-bit value at record offset 4 (539 SQL Server 2000, 611/612 SQL Server 2005, 655+ later).
constexpr uint32_t kBootPageNumber = 9;
constexpr uint32_t kBootDbiVersion = 4;
constexpr uint32_t kBootDbiCreateVersion = 6;
constexpr uint32_t kBootDbiName = 52;       // database name, nchar(128) padded with blanks
constexpr uint32_t kBootDbiCollation = 0x188;  // 32 bits: the database's default collation id

}  // namespace ferrox::page

namespace ferrox::record {

// Data record layout (offsets from the record start).
constexpr uint32_t kStatusA = 0;            // status byte A
constexpr uint32_t kStatusB = 1;            // status byte B
constexpr uint32_t kFixedEnd = 2;           // 16 bits signed: F, end of the fixed part
constexpr uint32_t kFixedStart = 4;         // first fixed-length column

// Status byte A.
constexpr uint8_t kTypeMask = 0x0E;         // record type = (A >> 1) & 7
constexpr uint8_t kHasNullBitmap = 0x10;
constexpr uint8_t kHasVariableColumns = 0x20;
constexpr uint8_t kHasVersioning = 0x40;

constexpr uint8_t RecordType(uint8_t statusA) { return (statusA >> 1) & 7; }
constexpr uint8_t kPrimaryRecord = 0;
constexpr uint8_t kForwardedRecord = 1;
constexpr uint8_t kForwardingStub = 2;
constexpr uint8_t kIndexRecord = 3;
constexpr uint8_t kBlobFragment = 4;
constexpr uint8_t kGhostIndexRecord = 5;
constexpr uint8_t kGhostDataRecord = 6;
constexpr uint8_t kGhostVersionRecord = 7;

constexpr uint32_t kForwardingStubSize = 9;  // status byte + 8-byte row address

// Variable-length offset array entries.
constexpr uint16_t kComplexColumn = 0x8000;  // value stored off the row
constexpr uint16_t kOffsetMask = 0x1FFF;

// Text pointer: the 16-byte in-row value of a text, ntext or image column.
constexpr uint32_t kTextPointerSize = 16;
constexpr uint32_t kTextPointerPage = 8;
constexpr uint32_t kTextPointerFile = 12;
constexpr uint32_t kTextPointerSlot = 14;

// Off-row structure of a complex column: a 12-byte header, then 12-byte links whose size field
// is the running end offset of the value's bytes under them.
constexpr uint32_t kOffRowHeaderSize = 12;
constexpr uint32_t kOffRowKind = 0;          // 8 bits: kRowOverflowRoot or kLobRoot
constexpr uint32_t kOffRowLevel = 1;         // 8 bits: levels of internal nodes under the links
constexpr uint32_t kOffRowTimestamp = 8;     // 32 bits: the timestamp of the value's blob id
constexpr uint8_t kRowOverflowRoot = 2;      // a value of a column that is not (max), off the row
constexpr uint8_t kLobRoot = 4;              // the in-row root of a (max) value
constexpr uint32_t kOffRowLinkSize = 12;
constexpr uint32_t kOffRowLinkSizeField = 0;
constexpr uint32_t kOffRowLinkPage = 4;
constexpr uint32_t kOffRowLinkFile = 8;
constexpr uint32_t kOffRowLinkSlot = 10;

}  // namespace ferrox::record

namespace ferrox::lob {

// Long-value fragment record on a text page (offsets from the record start).
constexpr uint32_t kStatus = 0;
constexpr uint32_t kLength = 2;             // 16 bits: record length R
constexpr uint32_t kBlobId = 4;             // 8 bytes: a text pointer's first 8 bytes name it
// Bits 16..47 of the blob id: the timestamp an in-row root of a (max) value names it by.
constexpr uint32_t kBlobTimestamp = 6;      // 32 bits
constexpr uint32_t kFragmentType = 12;      // 16 bits
constexpr uint32_t kDataFragmentData = 14;  // data of a data fragment: R - 14 bytes
constexpr uint32_t kSmallRootLength = 14;   // 16 bits
constexpr uint32_t kSmallRootData = 20;
constexpr uint32_t kLinkCount = 16;         // 16 bits: links in use (internal node, large roots)
constexpr uint32_t kInternalLinks = 20;     // 16-byte links in the text pointer form
constexpr uint32_t kInternalLinkSize = 16;
constexpr uint32_t kLargeRootLinks = 24;    // 12-byte links in the off-row link form
constexpr uint32_t kLargeRootLinkSize = 12;
constexpr uint32_t kMaxLinks = 14;          // 16 bits: link room of an internal node or large root
constexpr uint32_t kNodeLevel = 18;         // 16 bits: level of an internal node or large root

constexpr uint16_t kSmallRoot = 0;
constexpr uint16_t kInternalNode = 2;
constexpr uint16_t kDataFragment = 3;
constexpr uint16_t kLargeRoot2000 = 4;
constexpr uint16_t kLargeRoot2005 = 5;

}  // namespace ferrox::lob

namespace ferrox::iam {

// IAM page: slot 0 holds the header record, slot 1 the extent bitmap record.
constexpr uint32_t kStartPage = 40;         // header record + 40: 6-byte pointer, first mapped page
constexpr uint32_t kSinglePages = 46;       // header record + 46: 8 single-page pointers
constexpr uint32_t kSinglePageCount = 8;
constexpr uint32_t kHeaderRecordSize = 94;  // header record: ends after the single-page slots
constexpr uint32_t kBitmapBound = 2;        // bitmap record + 2: 16 bits, bound incl. 4-byte header
constexpr uint32_t kBitmapData = 4;         // bitmap record + 4: the bitmap
constexpr uint32_t kPagesPerExtent = 8;
constexpr uint32_t kPagesPerInterval = 511232;  // one IAM page maps this many pages

}  // namespace ferrox::iam

namespace ferrox::pfs {

// PFS pages: page 1 and every kInterval pages after it; the slot 0 record (at the page's first
// record offset) holds, after its 4-byte header, one byte per page of the interval.
constexpr uint32_t kFirstPage = 1;
constexpr uint32_t kInterval = 8088;
constexpr uint32_t kRecordHeader = 4;
constexpr uint32_t kRecordLength = 2;       // 16 bits: the record's length, its header included
// A page's byte: bits 0..2 how full it is (kept for heap and long-value pages only), then flags.
constexpr uint8_t kFullnessMask = 0x07;
constexpr uint8_t kEmpty = 0, kUpToHalfFull = 1, kUpTo80Full = 2, kUpTo95Full = 3, kFull = 4;
constexpr uint8_t kHasGhosts = 0x08;
constexpr uint8_t kIamPage = 0x10;
constexpr uint8_t kMixedExtent = 0x20;
constexpr uint8_t kAllocated = 0x40;

}  // namespace ferrox::pfs

namespace ferrox::gam {

// GAM pages: page 2 and every kInterval pages after it; the slot 1 record holds, after its
// 4-byte header, one bit per extent of the interval, set while the extent is free.
constexpr uint32_t kFirstPage = 2;
constexpr uint32_t kInterval = 511232;
constexpr uint32_t kBitmapSlot = 1;
constexpr uint32_t kRecordHeader = 4;
constexpr uint32_t kPagesPerExtent = 8;
constexpr uint32_t kExtentsPerInterval = kInterval / kPagesPerExtent;
// The SGAM and the differential and bulk changed maps (DCM, BCM) of each interval sit at fixed
// distances from its start; the first interval's start is page 0, its GAM page 2 (pages 0 and 1
// being the file header and the first PFS page).
constexpr uint32_t kSgamOffset = 1;
constexpr uint32_t kDiffMapOffset = 6;
constexpr uint32_t kBulkMapOffset = 7;
constexpr uint32_t kFirstSgamPage = 3;
// These four pages have the two records of an IAM page (iam::kHeaderRecordSize, iam::kBitmapBound,
// iam::kBitmapData) with the header record's pointers unused; the bitmap maps the whole interval.
constexpr uint32_t kBitmapRecordSize = iam::kBitmapData + kExtentsPerInterval / 8;

}  // namespace ferrox::gam

namespace ferrox::page {

// The kind of page a page number always holds, 0 for a page of no fixed kind: the file header,
// the boot page, a PFS page every pfs::kInterval pages, and each GAM interval's GAM, SGAM, DCM
// and BCM pages.
constexpr uint16_t FixedPageKind(uint32_t p) {
    if (p == 0) return kFileHeaderPage;
    if (p == kBootPageNumber) return kBootPage;
    if (p == pfs::kFirstPage || (p >= pfs::kInterval && p % pfs::kInterval == 0)) return kPfsPage;
    const uint32_t offset = p % gam::kInterval;
    if (p == gam::kFirstPage || (p >= gam::kInterval && offset == 0)) return kGamPage;
    if (p == gam::kFirstSgamPage || (p >= gam::kInterval && offset == gam::kSgamOffset)) return kSgamPage;
    if (offset == gam::kDiffMapOffset) return kDiffMapPage;
    if (offset == gam::kBulkMapOffset) return kBulkMapPage;
    return 0;
}

}  // namespace ferrox::page

namespace ferrox::sysindexes2000 {

// sysindexes.keys of SQL Server 2000: one 32-byte entry per key column.
constexpr uint32_t kKeyEntrySize = 32;
constexpr uint32_t kKeyEntryColId = 16;     // 16 bits: column id, 0 = none
constexpr uint32_t kKeyEntryOrder = 30;     // 16 bits: key order value
// Bit 0 of the key order value marks a key the server appended to a nonclustered index (the
// clustering keys, the uniquifier or the heap's row locator); the index's own keys come first
// and have it clear.
constexpr uint16_t kKeyEntryAppended = 0x0001;
// The key column's type as the server copies it into the entry (xtype and length are read: they
// tell a key column's type where its syscolumns row is lost).
constexpr uint32_t kKeyEntryXType = 0;      // 8 bits
constexpr uint32_t kKeyEntryStatus = 1;     // 8 bits
constexpr uint32_t kKeyEntryUserType = 2;   // 16 bits
constexpr uint32_t kKeyEntryLength = 4;     // 16 bits
constexpr uint32_t kKeyEntryPrec = 6;
constexpr uint32_t kKeyEntryScale = 7;
constexpr uint32_t kKeyEntryCollation = 8;  // 32 bits
constexpr uint32_t kKeyEntryFiller16 = 18;  // 16 bits, 0xFFFF
constexpr uint32_t kKeyEntryFiller32 = 24;  // 32 bits, 0xFFFFFFFF

}  // namespace ferrox::sysindexes2000
