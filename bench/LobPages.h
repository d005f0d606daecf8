#pragma once
// The pages a row's long values occupy in an undamaged file image: the damage benchmarks count
// a row intact only when none of them was hit.
#include <cstdint>
#include <vector>

#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace benchlob {

using namespace ferrox;

inline const uint8_t* PageAt(const std::vector<uint8_t>& image, uint32_t page) {
    const uint64_t from = uint64_t(page) * page::kPageSize;
    return from + page::kPageSize <= image.size() ? image.data() + from : nullptr;
}

// The pages a long value's tree occupies, from the page and slot its pointer names.
inline void CollectLobPages(const std::vector<uint8_t>& image, uint32_t page, uint16_t slot, int depth,
                            std::vector<uint32_t>& out) {
    const uint8_t* p = PageAt(image, page);
    if (!p || depth > 16 || slot >= page::kPageSize / 2) return;
    out.push_back(page);
    const uint32_t r = LoadU16(p + page::SlotEntryPos(slot));
    if (r < page::kHeaderSize || r + lob::kLargeRootLinks > page::kPageSize) return;
    const uint16_t type = LoadU16(p + r + lob::kFragmentType);
    const bool internal = type == lob::kInternalNode;
    if (!internal && type != lob::kLargeRoot2000 && type != lob::kLargeRoot2005) return;
    const uint32_t links = LoadU16(p + r + lob::kLinkCount);
    const uint32_t first = r + (internal ? lob::kInternalLinks : lob::kLargeRootLinks);
    const uint32_t size = internal ? lob::kInternalLinkSize : lob::kLargeRootLinkSize;
    // Both link forms end with the page number, file number and slot of the text pointer.
    const uint32_t pageAt = internal ? record::kTextPointerPage : record::kOffRowLinkPage;
    const uint32_t slotAt = internal ? record::kTextPointerSlot : record::kOffRowLinkSlot;
    for (uint32_t j = 0; j < links && first + size * (j + 1) <= page::kPageSize; ++j) {
        const uint8_t* link = p + first + size * j;
        CollectLobPages(image, LoadU32(link + pageAt), LoadU16(link + slotAt), depth + 1, out);
    }
}

}  // namespace benchlob
