#pragma once
// Page-level layer of the synthetic-database writer: one 8192-byte page built field by field,
// with the header, the slot array and the torn-page bits laid out the way a real server
// writes them. Decoder tests use it directly; the table and catalog layers build on it.
//
// Every offset comes from engine/pages/PageFormat.h, the header the decoder reads, so writer
// and reader cannot drift apart silently.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/PageFormat.h"

namespace testdb {

using Bytes = std::vector<uint8_t>;

// A page address as records and headers store it: 32-bit page, 16-bit file number.
struct STPageAddress {
    uint32_t nPage = 0;
    uint16_t nFile = 1;
    uint16_t nSlot = 0;  // only where a slot is part of the address (row ids, text links)
};

class CTestPage {
public:
    // A zeroed page with header version 1 and the given header word (version and type),
    // its own page number at offset 32 (file 1), free data starting at 96.
    explicit CTestPage(uint16_t headerWord = ferrox::page::kDataPage, uint32_t pageNumber = 0);

    // Header fields.
    CTestPage& SetHeaderWord(uint16_t word);
    CTestPage& SetPageNumber(uint32_t page);
    // The data file the page lies in (offset 36; 1 unless set): its own links name it too.
    CTestPage& SetFileId(uint16_t file);
    CTestPage& SetObjectId(uint32_t id);
    CTestPage& SetIndexId(uint16_t id);          // offset 6 (2000 index id, 2005 allocation-unit high bits)
    CTestPage& SetPrev(uint32_t page);
    CTestPage& SetNext(uint32_t page);
    CTestPage& SetLevel(uint8_t level);           // byte 3
    CTestPage& SetFlagBits(uint16_t flags);       // offset 4; the torn-bits flag is managed by SetTorn
    // When set, Image() replaces the low two bits of the last byte of sectors 1..15 by a
    // pattern (1 or 2) and keeps the real bits in the torn-bits word, as a server does when
    // torn-page detection is on. The stored bytes themselves stay the real ones.
    CTestPage& SetTorn(bool torn, uint8_t pattern = 1);
    bool IsTorn() const { return m_bTorn; }

    uint16_t GetHeaderWord() const;
    uint32_t GetPageNumber() const;
    uint16_t GetFileId() const;
    uint32_t GetObjectId() const;
    uint32_t GetNext() const;
    uint32_t GetPrev() const;
    uint16_t GetSlotCount() const;
    uint16_t GetSlotOffset(uint16_t slot) const;

    // Appends a record at the free-data offset and a slot entry for it; returns the slot
    // number, or -1 when the record and its slot entry do not fit. A ghost record is counted
    // in the header, as the server counts the ghosts its cleanup has still to remove.
    int AddRecord(const Bytes& record);
    // A delete that freed the slot: the record's bytes stay where they are, no slot points to
    // them, and the header counts them free.
    void FreeSlot(uint16_t slot, uint32_t recordLength);
    // Bytes still free between the records and the slot array (one slot entry deducted).
    uint32_t GetFreeSpace() const;
    bool Fits(size_t recordSize) const { return recordSize <= GetFreeSpace(); }

    // Raw access for damage and for structures the builders do not cover.
    void SetSlotOffset(uint16_t slot, uint16_t offset);
    void SetSlotCount(uint16_t count);
    void WriteBytes(uint32_t offset, const Bytes& bytes);
    void WriteU16(uint32_t offset, uint16_t value);
    void WriteU32(uint32_t offset, uint32_t value);
    uint8_t* GetData() { return m_bytes.data(); }
    const uint8_t* GetData() const { return m_bytes.data(); }

    // The page as it goes to disk: the stored bytes, torn-bit encoded when SetTorn is on.
    std::array<uint8_t, ferrox::page::kPageSize> Image() const;

private:
    void UpdateFreeCount();

    std::array<uint8_t, ferrox::page::kPageSize> m_bytes{};
    bool m_bTorn = false;
    uint8_t m_nTornPattern = 1;
    uint32_t m_nFreedBytes = 0;  // of records whose slot was freed
};

// Encodes the sector-end bits of an 8192-byte page image in place: the real low two bits of
// sectors 1..15 go to the torn-bits word (bits 2k, 2k+1), the pattern to bits 0..1 and to the
// sector ends, and flag bit 0x0100 is set. RestoreTornBits undoes exactly this.
void EncodeTornBits(uint8_t* page, uint8_t pattern);

// Writes pages to a file, each at its own page number (offset 32); gaps are zero pages.
// The file holds max(page number) + 1 pages, or at least minPages. True when written.
bool WritePageFile(const std::string& path, const std::vector<CTestPage>& pages, uint32_t minPages = 0);

}  // namespace testdb
