#include "TestPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pages/ByteOrder.h"

namespace testdb {

using namespace ferrox;

CTestPage::CTestPage(uint16_t headerWord, uint32_t pageNumber) {
    SetHeaderWord(headerWord);
    SetPageNumber(pageNumber);
    WriteU16(page::kFreeData, page::kHeaderSize);
    UpdateFreeCount();
}

CTestPage& CTestPage::SetHeaderWord(uint16_t word) {
    // Stored low byte first: header version at 0, type at 1 (0x0101 reads back as 0x0101).
    WriteU16(page::kHeaderWord, word);
    return *this;
}

CTestPage& CTestPage::SetPageNumber(uint32_t pageNumber) {
    WriteU32(page::kThisPage, pageNumber);
    WriteU16(page::kThisFile, 1);
    return *this;
}

CTestPage& CTestPage::SetFileId(uint16_t file) {
    WriteU16(page::kThisFile, file);
    // A page's neighbours in its chain lie in its own file.
    if (GetPrev()) WriteU16(page::kPrevFile, file);
    if (GetNext()) WriteU16(page::kNextFile, file);
    return *this;
}

CTestPage& CTestPage::SetObjectId(uint32_t id) { WriteU32(page::kObjectId, id); return *this; }
CTestPage& CTestPage::SetIndexId(uint16_t id) { WriteU16(page::kIndexId2005Hi, id); return *this; }

CTestPage& CTestPage::SetPrev(uint32_t p) {
    WriteU32(page::kPrevPage, p);
    WriteU16(page::kPrevFile, p ? GetFileId() : 0);
    return *this;
}

CTestPage& CTestPage::SetNext(uint32_t p) {
    WriteU32(page::kNextPage, p);
    WriteU16(page::kNextFile, p ? GetFileId() : 0);
    return *this;
}

CTestPage& CTestPage::SetLevel(uint8_t level) { m_bytes[page::kHeaderVersion + 3] = level; return *this; }

CTestPage& CTestPage::SetFlagBits(uint16_t flags) {
    WriteU16(page::kFlagBits, static_cast<uint16_t>(flags & ~(uint16_t(page::kTornBitsFlag) << 8)));
    return *this;
}

CTestPage& CTestPage::SetTorn(bool torn, uint8_t pattern) {
    m_bTorn = torn;
    m_nTornPattern = static_cast<uint8_t>(pattern & 3);
    return *this;
}

uint16_t CTestPage::GetHeaderWord() const { return LoadU16(m_bytes.data() + page::kHeaderWord); }
uint32_t CTestPage::GetPageNumber() const { return LoadU32(m_bytes.data() + page::kThisPage); }
uint16_t CTestPage::GetFileId() const { return LoadU16(m_bytes.data() + page::kThisFile); }
uint32_t CTestPage::GetObjectId() const { return LoadU32(m_bytes.data() + page::kObjectId); }
uint32_t CTestPage::GetNext() const { return LoadU32(m_bytes.data() + page::kNextPage); }
uint32_t CTestPage::GetPrev() const { return LoadU32(m_bytes.data() + page::kPrevPage); }
uint16_t CTestPage::GetSlotCount() const { return LoadU16(m_bytes.data() + page::kSlotCount); }

uint16_t CTestPage::GetSlotOffset(uint16_t slot) const {
    if (page::SlotEntryPos(slot) < page::kHeaderSize) return 0;
    return LoadU16(m_bytes.data() + page::SlotEntryPos(slot));
}

uint32_t CTestPage::GetFreeSpace() const {
    const uint32_t freeData = LoadU16(m_bytes.data() + page::kFreeData);
    const uint32_t slotStart = page::kPageSize - 2u * (GetSlotCount() + 1u);
    return slotStart > freeData ? slotStart - freeData : 0;
}

int CTestPage::AddRecord(const Bytes& record) {
    if (!Fits(record.size())) return -1;
    const uint16_t slot = GetSlotCount();
    const uint16_t offset = LoadU16(m_bytes.data() + page::kFreeData);
    std::memcpy(m_bytes.data() + offset, record.data(), record.size());
    SetSlotOffset(slot, offset);
    SetSlotCount(static_cast<uint16_t>(slot + 1));
    WriteU16(page::kFreeData, static_cast<uint16_t>(offset + record.size()));
    UpdateFreeCount();
    const uint8_t type = record.empty() ? 0 : record::RecordType(record[0]);
    const uint16_t word = GetHeaderWord();
    if ((word == page::kDataPage || word == page::kIndexPage) &&
        (type == record::kGhostDataRecord || type == record::kGhostIndexRecord || type == record::kGhostVersionRecord))
        WriteU16(page::kGhostRecordCount, static_cast<uint16_t>(LoadU16(m_bytes.data() + page::kGhostRecordCount) + 1));
    return slot;
}

void CTestPage::FreeSlot(uint16_t slot, uint32_t recordLength) {
    SetSlotOffset(slot, 0);
    m_nFreedBytes += recordLength;
    UpdateFreeCount();
}

void CTestPage::SetSlotOffset(uint16_t slot, uint16_t offset) {
    if (page::SlotEntryPos(slot) < page::kHeaderSize) return;
    WriteU16(page::SlotEntryPos(slot), offset);
}

void CTestPage::SetSlotCount(uint16_t count) {
    WriteU16(page::kSlotCount, count);
    UpdateFreeCount();
}

void CTestPage::UpdateFreeCount() {
    const uint32_t freeData = LoadU16(m_bytes.data() + page::kFreeData);
    const uint32_t slotStart = page::kPageSize - 2u * GetSlotCount();
    WriteU16(page::kFreeCount, static_cast<uint16_t>((slotStart > freeData ? slotStart - freeData : 0) + m_nFreedBytes));
}

void CTestPage::WriteBytes(uint32_t offset, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size() && offset + i < page::kPageSize; ++i) m_bytes[offset + i] = bytes[i];
}

void CTestPage::WriteU16(uint32_t offset, uint16_t value) {
    if (offset + 2 <= page::kPageSize) StoreU16(m_bytes.data() + offset, value);
}

void CTestPage::WriteU32(uint32_t offset, uint32_t value) {
    if (offset + 4 <= page::kPageSize) StoreU32(m_bytes.data() + offset, value);
}

std::array<uint8_t, page::kPageSize> CTestPage::Image() const {
    std::array<uint8_t, page::kPageSize> out = m_bytes;
    if (m_bTorn) EncodeTornBits(out.data(), m_nTornPattern);
    return out;
}

void EncodeTornBits(uint8_t* p, uint8_t pattern) {
    pattern &= 3;
    uint32_t torn = pattern;
    for (uint32_t k = 1; k < page::kSectorCount; ++k) {
        uint8_t& last = p[page::kSectorSize * (k + 1) - 1];
        torn |= static_cast<uint32_t>(last & 3) << (2 * k);
        last = static_cast<uint8_t>((last & 0xFC) | pattern);
    }
    StoreU32(p + page::kTornBits, torn);
    p[page::kFlagBitsHigh] |= page::kTornBitsFlag;
}

bool WritePageFile(const std::string& path, const std::vector<CTestPage>& pages, uint32_t minPages) {
    uint32_t count = minPages;
    for (const CTestPage& p : pages) count = std::max(count, p.GetPageNumber() + 1);
    std::vector<uint8_t> image(static_cast<size_t>(count) * page::kPageSize, 0);
    for (const CTestPage& p : pages) {
        const auto bytes = p.Image();
        std::memcpy(image.data() + static_cast<size_t>(p.GetPageNumber()) * page::kPageSize, bytes.data(), bytes.size());
    }
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    return std::fwrite(image.data(), 1, image.size(), f.get()) == image.size();
}

}  // namespace testdb
