#pragma once
// Record-level builders: data records in the fixed/variable format, ghost records,
// forwarding stubs, text pointers and off-row values. All return the record bytes; a
// CTestPage places them.
#include <cstdint>
#include <vector>

#include "TestPage.h"

namespace testdb {

// A variable-length value of a record: its bytes and whether its end offset carries the
// 0x8000 mark of a value stored off the row (text pointers, row-overflow links, 2000 text
// columns all carry it).
struct STVarValue {
    Bytes bytes;
    bool bComplex = false;
};

// Everything that decides a data record's bytes:
//   status A (type bits, 0x10 null bitmap, 0x20 variable columns), status B,
//   F = 4 + fixed.size(), N, null bitmap of ceil(N/8) bytes, V, the offset array and the data.
struct STRecordPlan {
    uint8_t nType = ferrox::record::kPrimaryRecord;  // record type, bits 1..3 of status A
    uint8_t nStatusB = 0;
    Bytes fixed;                 // bytes 4 .. F-1
    uint16_t nColumnCount = 0;   // N
    std::vector<bool> nulls;     // nulls[c-1] = column order c is NULL; shorter than N is fine
    std::vector<STVarValue> vars;  // variable columns 1..V in order
    bool bNullBitmap = true;     // a server always writes it for data records
    bool bForceVarArray = false; // write V = 0 and the 0x20 bit even without variable columns
    // Status bit 0x40 and the 14-byte version tag after the record, as a database with row
    // versioning (snapshot isolation, online index builds) writes it.
    bool bVersionTag = false;
};

// Builds the record bytes exactly as laid out on a page.
Bytes BuildRecord(const STRecordPlan& layout);

// The record as row versioning writes it: status bit 0x40 and the 14-byte version tag after it.
Bytes WithVersionTag(Bytes record);

// A ghost (deleted) data record: the same layout with record type 6 (status 0x1C / 0x3C).
Bytes BuildGhostRecord(STRecordPlan layout);

// Forwarding stub, 9 bytes: status A with record type 2, then the 8-byte row id of the
// forwarded record (page, file, slot).
Bytes BuildForwardingStub(const STPageAddress& target);

// The 16-byte in-row value of a text, ntext or image column: 8-byte timestamp, page, file,
// slot of the long value's root fragment. The timestamp is the blob id every fragment of the
// value carries at +4 (pubs, northwnd and the 2005 pubs: every text pointer and tree link).
Bytes BuildTextPointer(uint32_t page, uint16_t slot, uint64_t timestamp = 0, uint16_t file = 1);

// A link of an off-row structure or a 2000/2005 large root: size (running end offset of the
// data below it), page, file, slot.
struct STOffRowLink {
    uint32_t nSize = 0;
    uint32_t nPage = 0;
    uint16_t nSlot = 0;
    uint16_t nFile = 1;
};

// The in-row value of a complex column: a 12-byte header (first byte 2 = row-overflow
// pointer, 4 = the root of a (max) value, as 2005 writes them; update sequence 1 at +4; at +8
// the timestamp of the value's blob id, bits 16..47 of the id its fragments carry) followed by
// one 12-byte link per fragment (AdventureWorksLT2008 pages 56, 69, 375).
Bytes BuildOffRowValue(const std::vector<STOffRowLink>& links, uint8_t kind = 2, uint64_t blobId = 0);

// Little-endian helpers for building fixed parts.
void AppendU8(Bytes& out, uint8_t v);
void AppendU16(Bytes& out, uint16_t v);
void AppendU32(Bytes& out, uint32_t v);
void AppendU64(Bytes& out, uint64_t v);
void AppendBytes(Bytes& out, const Bytes& v);
Bytes Utf16Bytes(const std::u16string& s);
Bytes Utf16BytesFromUtf8(const std::string& s);

}  // namespace testdb
