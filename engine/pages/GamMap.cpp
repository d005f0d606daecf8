#include "pages/GamMap.h"

#include "pages/ByteOrder.h"
#include "pages/File64.h"
#include "pages/PageFormat.h"

namespace ferrox {

const std::vector<uint8_t>* CGamMap::Interval(uint32_t gamPage) {
    auto found = m_intervals.find(gamPage);
    if (found != m_intervals.end()) return found->second.empty() ? nullptr : &found->second;
    std::vector<uint8_t>& bytes = m_intervals[gamPage];
    std::vector<uint8_t> buffer(page::kPageSize);
    if (m_file.PageInside(gamPage) && m_file.ReadPage(gamPage, buffer.data())) GamBitmapOfPage(buffer.data(), &bytes);
    return bytes.empty() ? nullptr : &bytes;
}

bool GamBitmapOfPage(const uint8_t* page, std::vector<uint8_t>* out) {
    out->clear();
    if (LoadU16(page + page::kHeaderWord) != page::kGamPage || LoadU16(page + page::kSlotCount) <= gam::kBitmapSlot)
        return false;
    const uint32_t record = LoadU16(page + page::SlotEntryPos(gam::kBitmapSlot));
    const uint32_t first = record + gam::kRecordHeader;
    const uint32_t end = page::SlotEntryPos(1);
    if (page::IsValidRecordOffset(record) && first < end) out->assign(page + first, page + end);
    return !out->empty();
}

bool CGamMap::IsExtentFree(uint32_t pageNo) {
    const uint32_t interval = pageNo / gam::kInterval;
    const uint32_t gamPage = interval == 0 ? gam::kFirstPage : interval * gam::kInterval;
    const std::vector<uint8_t>* bytes = Interval(gamPage);
    const uint32_t extent = (pageNo % gam::kInterval) / gam::kPagesPerExtent;
    if (!bytes || extent / 8 >= bytes->size()) return false;
    return ((*bytes)[extent / 8] & (1u << (extent % 8))) != 0;
}

}  // namespace ferrox
