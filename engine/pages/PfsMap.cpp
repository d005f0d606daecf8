#include "pages/PfsMap.h"

#include "pages/ByteOrder.h"
#include "pages/File64.h"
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

std::vector<uint32_t> FindWreckedPages(const CFile64& file, bool (*stopped)()) {
    std::vector<uint32_t> wrecked;
    CPfsMap pfs(file);
    constexpr uint32_t kRun = 128;
    std::vector<uint8_t> buffer(size_t(kRun) * page::kPageSize);
    const uint32_t pages = file.GetPageCount();
    for (uint32_t first = 0; first < pages; first += kRun) {
        if (stopped && stopped()) break;
        const size_t got = file.ReadAt(CFile64::PageOffset(first), buffer.data(), buffer.size()) / page::kPageSize;
        for (uint32_t i = 0; i < got; ++i) {
            const uint16_t word = LoadU16(buffer.data() + size_t(i) * page::kPageSize + page::kHeaderWord);
            if (!page::IsKnownPageKind(word) && pfs.IsKnownAllocated(first + i)) wrecked.push_back(first + i);
        }
    }
    return wrecked;
}

}  // namespace ferrox
