#include "pages/PfsMap.h"

#include "pages/ByteOrder.h"
#include "pages/File64.h"
#include "pages/HeaderCensus.h"
#include "pages/PageFormat.h"

namespace ferrox {

const std::vector<uint8_t>* CPfsMap::Interval(uint32_t pfsPage) {
    auto found = m_intervals.find(pfsPage);
    if (found != m_intervals.end()) return found->second.empty() ? nullptr : &found->second;
    std::vector<uint8_t>& bytes = m_intervals[pfsPage];
    std::vector<uint8_t> buffer(page::kPageSize);
    if (m_file.PageInside(pfsPage) && m_file.ReadPage(pfsPage, buffer.data()) &&
        LoadU16(buffer.data() + page::kHeaderWord) == page::kPfsPage) {
        const uint32_t record = LoadU16(buffer.data() + page::SlotEntryPos(0));
        const uint32_t first = record + pfs::kRecordHeader;
        if (page::IsValidRecordOffset(record) && first < page::SlotEntryPos(0))
            bytes.assign(buffer.begin() + first, buffer.begin() + page::SlotEntryPos(0));
    }
    return bytes.empty() ? nullptr : &bytes;
}

bool CPfsMap::IsAllocated(uint32_t pageNo) {
    const uint32_t pfsPage =
        pageNo < pfs::kInterval ? pfs::kFirstPage : (pageNo / pfs::kInterval) * pfs::kInterval;
    const std::vector<uint8_t>* bytes = Interval(pfsPage);
    const uint32_t index = pageNo % pfs::kInterval;
    if (!bytes || index >= bytes->size()) return true;
    return ((*bytes)[index] & pfs::kAllocated) != 0;
}

bool CPfsMap::IsKnownAllocated(uint32_t pageNo) {
    const uint32_t pfsPage =
        pageNo < pfs::kInterval ? pfs::kFirstPage : (pageNo / pfs::kInterval) * pfs::kInterval;
    const std::vector<uint8_t>* bytes = Interval(pfsPage);
    const uint32_t index = pageNo % pfs::kInterval;
    return bytes && index < bytes->size() && ((*bytes)[index] & pfs::kAllocated) != 0;
}

uint32_t CountAllocatedPastEnd(const CFile64& file, uint32_t* last) {
    const uint32_t pages = file.GetPageCount();
    *last = 0;
    if (pages <= pfs::kFirstPage) return 0;
    const uint32_t first = pages < pfs::kInterval ? 0 : (pages / pfs::kInterval) * pfs::kInterval;
    // The interval's own PFS page must lie inside the file for anything to be known.
    if (first != 0 && first >= pages) return 0;
    CPfsMap pfs(file);
    uint32_t count = 0;
    for (uint32_t p = pages; p < first + pfs::kInterval; ++p)
        if (pfs.IsKnownAllocated(p)) {
            ++count;
            *last = p;
        }
    return count;
}

namespace {

// The pages of fixed place (file header, allocation maps, boot page) are always in use; a lost
// PFS page hides which others are, so it is named itself.
bool IsWrecked(uint32_t p, uint16_t word, CPfsMap& pfs) {
    const uint16_t expected = page::FixedPageKind(p);
    return expected != 0 ? word != expected : !page::IsKnownPageKind(word) && pfs.IsKnownAllocated(p);
}

}  // namespace

std::vector<uint32_t> FindWreckedPages(const CFile64& file, const std::u16string& path, bool (*stopped)()) {
    std::vector<uint32_t> wrecked;
    CPfsMap pfs(file);
    if (const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(path)) {
        // Only pages wholly inside the file, as the scan below reads them.
        const uint64_t pages = std::min<uint64_t>(census->GetPageCount(), file.GetPageCount());
        for (uint64_t p = 0; p < pages; ++p) {
            if (stopped && (p & 0xFFFF) == 0 && stopped()) break;
            if (IsWrecked(static_cast<uint32_t>(p), census->At(p).nHeaderWord, pfs))
                wrecked.push_back(static_cast<uint32_t>(p));
        }
        return wrecked;
    }
    constexpr uint32_t kRun = 128;
    std::vector<uint8_t> buffer(size_t(kRun) * page::kPageSize);
    const uint32_t pages = file.GetPageCount();
    for (uint32_t first = 0; first < pages; first += kRun) {
        if (stopped && stopped()) break;
        const size_t got = file.ReadAt(CFile64::PageOffset(first), buffer.data(), buffer.size()) / page::kPageSize;
        for (uint32_t i = 0; i < got; ++i) {
            const uint32_t p = first + i;
            const uint16_t word = LoadU16(buffer.data() + size_t(i) * page::kPageSize + page::kHeaderWord);
            if (IsWrecked(p, word, pfs)) wrecked.push_back(p);
        }
    }
    return wrecked;
}

}  // namespace ferrox
