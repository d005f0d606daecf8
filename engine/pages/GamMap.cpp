#include "pages/GamMap.h"

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "pages/PageReader.h"

namespace ferrox {

const std::vector<uint8_t>* CGamMap::Interval(STPageId gamPage) {
    auto found = m_intervals.find(gamPage.GetKey());
    if (found != m_intervals.end()) return found->second.empty() ? nullptr : &found->second;
    std::vector<uint8_t>& bytes = m_intervals[gamPage.GetKey()];
    std::vector<uint8_t> buffer(page::kPageSize);
    if (m_reader.PageInside(gamPage) && m_reader.ReadPage(gamPage, buffer.data())) GamBitmapOfPage(buffer.data(), &bytes);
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

bool CGamMap::IsExtentFree(STPageId id) {
    const uint32_t interval = id.nPage / gam::kInterval;
    const uint32_t gamPage = interval == 0 ? gam::kFirstPage : interval * gam::kInterval;
    const std::vector<uint8_t>* bytes = Interval({id.nFile, gamPage});
    const uint32_t extent = (id.nPage % gam::kInterval) / gam::kPagesPerExtent;
    if (!bytes || extent / 8 >= bytes->size()) return false;
    return ((*bytes)[extent / 8] & (1u << (extent % 8))) != 0;
}

}  // namespace ferrox
