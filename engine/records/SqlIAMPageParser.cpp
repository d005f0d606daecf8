#include "records/SqlIAMPageParser.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/File64.h"
#include "pages/HeaderCensus.h"
#include "pages/PfsMap.h"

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
    bool broken = iamPage == 0 && table->GetCatalogRecords() > 0;

    while (iamPage != 0) {
        if (IsStopRequested()) return false;
        if (!visited.insert(iamPage).second) break;  // a damaged chain that loops ends here
        if (!file.PageInside(iamPage) || !file.ReadPage(iamPage, page.data()) ||
            LoadU16(page.data() + page::kHeaderWord) != page::kIamPage) {
            broken = true;
            break;
        }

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
    if (broken && !IsStopRequested()) table->SetPagesFoundByHeader(AddPagesByHeader(table, file, filePath));
    return !IsStopRequested();
}

uint32_t CSqlIAMPageParser::AddPagesByHeader(CSqlTable* table, const CFile64& file, const std::u16string& filePath) {
    const bool is2005 = IsFormat2005();
    // A 2005 table whose allocation unit is unknown has no owner its pages could be told by.
    if (!table || (is2005 && table->GetAllocUnitId() == 0)) return 0;
    CPfsMap allocation(file);
    CPageList& list = table->GetPageList();
    uint32_t added = 0;
    const uint32_t pageCount = file.GetPageCount();
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    for (uint32_t p = 0; p < pageCount; ++p) {
        if (IsStopRequested()) return added;
        const uint64_t offset = CFile64::PageOffset(p);
        const bool counted = census && p < census->GetPageCount();
        const uint16_t headerWord = counted ? census->At(p).nHeaderWord : file.ReadHeaderWord(p);
        if (headerWord != page::kDataPage) continue;
        const uint32_t id = counted ? census->At(p).nObjectId : file.ReadU32(offset + page::kObjectId);
        const uint16_t word6 = counted ? census->At(p).nIndexId2005Hi : file.ReadU16(offset + page::kIndexId2005Hi);
        // Only a table's rows lie on data pages (its indexes on index pages), so in a 2000 file
        // the object id alone names the owner.
        const bool owned =
            is2005 ? page::IsPageOfAllocUnit(word6, id, table->GetAllocUnitId(), table->GetId()) : id == table->GetId();
        if (!owned || !allocation.IsAllocated(p) || list.Contains(p)) continue;
        list.AddUnique(p);
        ++added;
    }
    return added;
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
