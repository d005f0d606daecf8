#include "records/SqlIAMPageParser.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/File64.h"

using namespace ferrox;

namespace {

// Bitmap bytes worth examining for an interval starting at startPage: no more than the
// record holds, than one interval maps, or than the file has pages past the start.
uint32_t BitmapByteLimit(uint32_t bound, uint32_t startPage, uint32_t pageCount) {
    const uint32_t recordBytes = bound > iam::kBitmapData ? bound - iam::kBitmapData : 0;
    const uint32_t intervalBytes = iam::kPagesPerInterval / iam::kPagesPerExtent / 8;
    const uint32_t pagesPast = pageCount > startPage ? pageCount - startPage : 0;
    const uint32_t fileBytes = (pagesPast + 63) / 64;
    return std::min({recordBytes, intervalBytes, fileBytes});
}

}  // namespace

bool CSqlIAMPageParser::ReadIAMPages(CSqlTable* table, const std::u16string& filePath) {
    if (!table || IsStopRequested()) return false;
    uint32_t iamPage = table->GetFirstIAMPage();
    CFile64 file;
    if (!file.Open(filePath)) return false;
    const uint32_t pageCount = file.GetPageCount();
    const uint32_t pageSize = static_cast<uint32_t>(m_nPageSize);
    std::vector<uint8_t> page(page::kPageSize);
    std::unordered_set<uint32_t> visited;
    CPageList& list = table->GetPageList();

    while (iamPage != 0) {
        if (IsStopRequested()) return false;
        if (!file.PageInside(iamPage)) break;
        if (!visited.insert(iamPage).second) break;  // a damaged chain that loops ends here
        if (!file.ReadPage(iamPage, page.data())) break;

        const uint32_t header = LoadU16(page.data() + page::SlotEntryPos(0));
        for (uint32_t j = 0; j < iam::kSinglePageCount; ++j) {
            const uint32_t pos = header + iam::kSinglePages + page::kPagePointerSize * j;
            if (pos + 4 > pageSize) continue;
            const uint32_t single = LoadU32(page.data() + pos);
            if (single != 0) list.AddUnique(single);
        }
        const uint32_t startPage = LoadU32At(page.data(), pageSize, header + iam::kStartPage);
        const uint32_t bitmap = LoadU16(page.data() + page::SlotEntryPos(1));
        if (bitmap + iam::kBitmapData < pageSize) {
            const uint32_t bound = LoadU16(page.data() + bitmap + iam::kBitmapBound);
            const uint32_t n = BitmapByteLimit(bound, startPage, pageCount);
            if (!AddExtentPages(table, page.data(), bitmap, n, startPage) && IsStopRequested()) return false;
        }
        iamPage = LoadU32(page.data() + page::kNextPage);
    }
    return true;
}

bool CSqlIAMPageParser::AddExtentPages(CSqlTable* table, const uint8_t* page, uint32_t bitmapOffset,
                                       uint32_t n, uint32_t startPage) {
    if (!table || IsStopRequested()) return false;
    if (bitmapOffset + n + iam::kBitmapData > static_cast<uint32_t>(m_nPageSize)) return false;
    const uint8_t* bits = page + bitmapOffset + iam::kBitmapData;
    while (n > 0 && bits[n - 1] == 0) --n;  // trailing empty bytes map nothing
    CPageList& list = table->GetPageList();
    for (uint32_t b = 0; b < n; ++b) {
        if (IsStopRequested()) return false;
        if (bits[b] == 0) continue;
        for (uint32_t i = 0; i < 8; ++i) {
            if ((bits[b] & (1u << i)) == 0) continue;
            const uint64_t first = startPage + uint64_t(iam::kPagesPerExtent) * (8 * b + i);
            for (uint32_t k = 0; k < iam::kPagesPerExtent; ++k) {
                if (first + k > UINT32_MAX) return true;
                list.AddUnique(static_cast<uint32_t>(first + k));
            }
        }
    }
    return true;
}
