#include "records/SqlIAMPageParser.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/HeaderCensus.h"
#include "pages/PageReader.h"
#include "pages/PfsMap.h"
#include "records/HeaderFoundPages.h"
#include "records/PageDamage.h"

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

// The owner an IAM or data page's header names, as MappedInterval keys it.
uint64_t OwnerOfPage(const uint8_t* p) {
    return IsFormat2005() ? page::AllocUnitIdOfHeader(LoadU16(p + page::kIndexId2005Hi), LoadU32(p + page::kObjectId)) : 0;
}

}  // namespace

bool CSqlIAMPageParser::ReadIAMPages(CSqlTable* table, const std::u16string& filePath) {
    if (!table || IsStopRequested()) return false;
    CPageReader reader;
    if (!reader.Open(filePath)) return false;
    bool broken = false;
    // The rows of every partition, in partition order, each from the chain of its own unit.
    if (!ReadChain(table, table->GetFirstIAMPage(), table->GetCatalogRecords() > 0, reader, &broken)) return false;
    for (const STTablePartition& partition : table->GetLaterPartitions())
        if (!ReadChain(table, partition.firstIAMPage, partition.nCatalogRecords > 0, reader, &broken)) return false;
    // A chain found without the catalog's word for it may be stale or cut: the table's own
    // data pages are then looked for by their headers too.
    if ((broken || table->IsStorageLost()) && !IsStopRequested())
        table->SetPagesFoundByHeader(AddPagesByHeader(table, reader, filePath));
    return !IsStopRequested();
}

namespace {

// Whether the unit may have IAM pages after this one: a file longer than one interval, or a
// database of several files, has one per file and interval.
bool MayHaveMoreIamPages(const CPageReader& reader) {
    return reader.GetFileIds().size() > 1 || reader.GetPageCount(reader.GetFileIds().front()) > iam::kPagesPerInterval;
}

}  // namespace

bool CSqlIAMPageParser::ReadChain(CSqlTable* table, STPageId iamPage, bool holdsRows, const CPageReader& reader,
                                  bool* broken) {
    const uint32_t pageSize = static_cast<uint32_t>(m_nPageSize);
    std::vector<uint8_t> page(page::kPageSize);
    std::unordered_set<uint64_t> visited;
    CPageList& list = table->GetPageList();
    if (iamPage.IsNull() && (holdsRows || table->IsStorageLost())) *broken = true;
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::FindKnown(reader.GetName());

    // The chain holds one IAM page per file and interval the unit has pages in; its links
    // and single-page slots name the file of each page.
    while (!iamPage.IsNull()) {
        if (IsStopRequested()) return false;
        if (!visited.insert(iamPage.GetKey()).second) break;  // a damaged chain that loops ends here
        if (!reader.PageInside(iamPage) || !reader.ReadPage(iamPage, page.data())) {
            *broken = true;
            break;
        }
        // A page the chain names is an IAM page even when a stripe of damage took its header:
        // its records are read where the damage left them, and the chain ends with it.
        const uint16_t word = LoadU16(page.data() + page::kHeaderWord);
        const bool headerLost = !HeaderNamesPage(page.data(), iamPage) && !page::IsKnownPageKind(word);
        const CPageDamage damage(census ? census->GetStripesOf(iamPage) : std::vector<STStripe>{}, iamPage,
                                 page.data(), headerLost);
        if (headerLost ? damage.IsEmpty() : word != page::kIamPage) {
            *broken = true;
            break;
        }
        const auto readable = [&](uint32_t at, uint32_t n) {
            if (at + n > pageSize) return false;
            if (!damage.Overlaps(at, at + n)) return true;
            *broken = true;
            return false;
        };
        const uint32_t header = readable(page::SlotEntryPos(0), 2) ? LoadU16(page.data() + page::SlotEntryPos(0)) : 0;
        for (uint32_t j = 0; j < iam::kSinglePageCount && header != 0; ++j) {
            const uint32_t pos = header + iam::kSinglePages + page::kPagePointerSize * j;
            if (!readable(pos, page::kPagePointerSize)) continue;
            const STPageId single = LoadPageId(page.data() + pos);
            if (!single.IsNull()) list.AddUnique(single);
        }
        const bool startKnown = header != 0 && readable(header + iam::kStartPage, page::kPagePointerSize);
        const STPageId startPage = startKnown ? LoadPageId(page.data() + header + iam::kStartPage) : STPageId{};
        // A lost header takes the owner with it: the interval is then not known to be mapped.
        if (startKnown && !headerLost) m_mappedIntervals.insert(MappedInterval(OwnerOfPage(page.data()), startPage));
        const uint32_t bitmap = readable(page::SlotEntryPos(1), 2) ? LoadU16(page.data() + page::SlotEntryPos(1)) : 0;
        if (startKnown && bitmap != 0 && readable(bitmap, iam::kBitmapData)) {
            const uint32_t bound = LoadU16(page.data() + bitmap + iam::kBitmapBound);
            const uint32_t n = BitmapByteLimit(bound, startPage.nPage, reader.GetPageCount(startPage.nFile));
            // Bitmap bytes on damaged bytes map nothing: the pages they held are found by their headers.
            std::vector<uint8_t> copy(page);
            for (uint32_t b = 0; b < n && bitmap + iam::kBitmapData + b < pageSize; ++b)
                if (!readable(bitmap + iam::kBitmapData + b, 1)) copy[bitmap + iam::kBitmapData + b] = 0;
            if (!AddExtentPages(table, copy.data(), bitmap, n, startPage) && IsStopRequested()) return false;
        }
        if (headerLost) {
            if (MayHaveMoreIamPages(reader)) *broken = true;
            break;
        }
        iamPage = LoadPageId(page.data() + page::kNextPage);
    }
    return !IsStopRequested();
}

uint32_t CSqlIAMPageParser::AddPagesByHeader(CSqlTable* table, const CPageReader& reader, const std::u16string& filePath) {
    const bool is2005 = IsFormat2005();
    // A 2005 table whose allocation unit is unknown has no owner its pages could be told by.
    if (!table || (is2005 && table->GetAllocUnitId() == 0)) return 0;
    CPfsMap allocation(reader);
    CHeaderFoundPages found(reader, allocation, m_mappedIntervals);
    CPageList& list = table->GetPageList();
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(filePath);
    for (uint16_t file : reader.GetFileIds()) {
        const uint32_t pageCount = reader.GetPageCount(file);
        for (uint32_t p = 0; p < pageCount; ++p) {
            if (IsStopRequested()) return 0;
            const STPageId id(file, p);
            const STPageHeaderFields f = CHeaderCensus::ReadFields(census.get(), reader, id);
            if (f.nHeaderWord != page::kDataPage) continue;
            // Only a table's rows lie on data pages (its indexes on index pages), so in a 2000
            // file the object id alone names the owner.
            const bool owned =
                is2005 ? table->OwnsPageOfAllocUnit(f.nIndexId2005Hi, f.nObjectId) : f.nObjectId == table->GetId();
            if (owned && !list.Contains(id))
                found.Offer(id, is2005 ? page::AllocUnitIdOfHeader(f.nIndexId2005Hi, f.nObjectId) : 0);
        }
    }
    uint32_t added = 0;
    for (STPageId id : found.Finish(list.GetPages()))
        if (list.AddUnique(id)) ++added;
    return added;
}

bool CSqlIAMPageParser::AddExtentPages(CSqlTable* table, const uint8_t* page, uint32_t bitmapOffset,
                                       uint32_t n, STPageId startPage) {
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
            const uint64_t first = startPage.nPage + uint64_t(iam::kPagesPerExtent) * (8 * b + i);
            for (uint32_t k = 0; k < iam::kPagesPerExtent; ++k) {
                if (first + k > UINT32_MAX) return true;
                list.AddUnique({startPage.nFile, static_cast<uint32_t>(first + k)});
            }
        }
    }
    return true;
}
