#include "records/DeletedRowScanner.h"

#include "records/CompressedRecord.h"

#include <unistd.h>

#include <algorithm>

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/GamMap.h"
#include "pages/HeaderCensus.h"
#include "pages/PfsMap.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace ferrox;

namespace {

constexpr uint8_t kImage = 34;
constexpr uint8_t kText = 35;
constexpr uint8_t kNText = 99;
constexpr uint8_t kBit = 104;
constexpr uint32_t kVersionTagSize = 14;
constexpr uint32_t kMinimumRecord = 9;  // no record is shorter: a forwarding stub must fit
// Status bits a data record never has: bit 0 and bit 7 are unused.
constexpr uint8_t kUnusedStatusBits = 0x81;
// Bits 13 and 14 of a variable column's end offset are never set: a page is 8192 bytes.
constexpr uint16_t kOffsetUnusedBits = 0x6000;
// Live text pointers followed to learn the owners of a 2005 table's text pages.
constexpr uint32_t kTextOwnerProbes = 64;
// The count of candidates from which the live hashes are made a set rather than walked for
// each batch.
constexpr size_t kLiveSetThreshold = 4096;

enum ESource : uint8_t { kGhost = 0, kFreedSlot = 1, kFreedPage = 2 };

bool IsTextPage(uint16_t word) { return word == page::kTextMixPage || word == page::kTextTreePage; }

uint32_t SlotArrayStart(const uint8_t* page) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    return 2 * slots >= page::kPageSize - page::kHeaderSize ? page::kHeaderSize : page::kPageSize - 2 * slots;
}

}  // namespace

bool CDeletedRowScanner::Prepare() {
    m_freedPages.clear();
    if (!m_reader.Open(m_strFilePath)) return false;
    m_bPrepared = true;
    const bool is2005 = IsFormat2005();
    CPfsMap pfs(m_reader);
    CGamMap gam(m_reader);
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(m_strFilePath);
    for (uint16_t file : m_reader.GetFileIds()) {
        const uint32_t pageCount = m_reader.GetPageCount(file);
        for (uint32_t p = 0; p < pageCount; ++p) {
            if (IsStopRequested()) return false;
            const STPageId id(file, p);
            if (pfs.IsAllocated(id) && !gam.IsExtentFree(id)) continue;
            const STPageHeaderFields f = CHeaderCensus::ReadFields(census.get(), m_reader, id);
            if (f.nHeaderWord != page::kDataPage) continue;
            m_freedPages[OwnerKey(is2005 ? f.nIndexId2005Hi : 0, f.nObjectId)].push_back(id);
        }
    }
    return true;
}

namespace {

// One place of a table's records: a column of its list or one no column holds any more.
struct STPlace {
    int32_t nOrder = 0;   // its bit in the null bitmap, from 1
    int32_t nOffset = 0;  // > 0 in the fixed part, -k the k-th variable column
    int32_t nLength = 0;  // bytes in the fixed part, < 0 unknown
};

// The shapes records of the table had as its columns were added, one for each column count:
// a column added later takes the next bit of the null bitmap and a place after every earlier
// one, so a record written before it ends where its last earlier place ends. The shape of
// every place is the table's present one; the others are older.
void AddShapes(std::vector<STPlace> places, CDeletedRowScanner::STLayout* layout) {
    std::sort(places.begin(), places.end(), [](const STPlace& a, const STPlace& b) { return a.nOrder < b.nOrder; });
    int32_t fixedEnd = record::kFixedStart;
    int32_t variable = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const STPlace& p = places[i];
        if (p.nOrder <= 0) continue;
        // A place of unknown width leaves the fixed part's end unknown from here on.
        if (p.nOffset > 0 && p.nLength < 0) return;
        if (p.nOffset > 0) fixedEnd = std::max(fixedEnd, p.nOffset + p.nLength);
        if (p.nOffset < 0) variable = std::max(variable, -p.nOffset);
        if (i + 1 < places.size() && places[i + 1].nOrder == p.nOrder) continue;
        if (i + 1 == places.size()) {
            layout->fixedEnds.insert(fixedEnd);
            layout->columnCounts.insert(p.nOrder);
            layout->nMaxVariable = std::max(layout->nMaxVariable, variable);
        } else {
            layout->olderShapes[p.nOrder] = {fixedEnd, variable};
        }
    }
}

// The column count a candidate's record was written with: a CD record keeps it behind its
// header byte, any other record behind its fixed part.
uint16_t StoredColumns(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty() && cd::IsCdRecord(bytes[0])) {
        uint32_t count = 0, used = 0;
        return CCompressedRecord::ReadNumber(bytes.data() + 1, bytes.size() - 1, &count, &used) ? uint16_t(count) : 0;
    }
    return LoadU16(bytes.data() + LoadU16(bytes.data() + record::kFixedEnd));
}

}  // namespace

void CDeletedRowScanner::LearnLayout(const CSqlTable& table, STLayout* layout) const {
    layout->b2005 = IsFormat2005();
    layout->nTableId = table.GetId();
    layout->nAllocUnitId = table.GetAllocUnitId();
    int32_t fixedEnd = record::kFixedStart;
    int32_t columns = 0;
    std::vector<STPlace> places;
    for (const CSqlColumn* c = table.m_pColumnList ? table.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext) {
        const int32_t x = c->GetXOffset();
        const int32_t order = c->GetColOrder();
        if (x == 0) continue;  // a computed column that is not stored
        columns = std::max(columns, order);
        const int32_t length = c->GetDataType() == kBit ? 1 : int32_t(c->GetLength());
        places.push_back({order, x, x > 0 ? length : 0});
        if (x > 0) {
            fixedEnd = std::max(fixedEnd, x + length);
        } else {
            layout->nMaxVariable = std::max(layout->nMaxVariable, -x);
            const uint8_t type = c->GetDataType();
            if (type == kImage || type == kText || type == kNText) layout->textPointerColumns.push_back(-x);
        }
        if ((c->GetTypeState() & 1) && order >= 1 && !c->IsComputed()) layout->notNullOrders.push_back(order);
    }
    layout->fixedEnds.insert(fixedEnd);
    if (columns > 0) layout->columnCounts.insert(columns);
    // A compressed table's records are CD records: their columns are checked by type.
    if (table.GetCompression() == CSqlTable::kRowCompression || table.GetCompression() == CSqlTable::kPageCompression) {
        for (const CSqlColumn* c = table.m_pColumnList ? table.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext) {
            const int32_t order = c->GetColOrder();
            if (order < 1 || order > int32_t(CCompressedRecord::kMaxColumns) || c->IsComputed()) continue;
            if (layout->cdTypes.size() < size_t(order)) layout->cdTypes.resize(size_t(order), 0);
            layout->cdTypes[size_t(order - 1)] = c->GetDataType();
        }
    }
    // Columns inferred from the records have places of their own making: the catalog's
    // vacated places are not among them.
    if (!table.AreColumnsInferred())
        for (const STVacatedColumn& v : table.GetVacatedColumns()) places.push_back({v.nNullBit, v.nOffset, v.nLength});
    AddShapes(std::move(places), layout);
}

bool CDeletedRowScanner::FitsShape(const STLayout& layout, uint32_t fixedEnd, uint32_t columns, int32_t* maxVariable) {
    if (layout.fixedEnds.count(int32_t(fixedEnd)) && layout.columnCounts.count(int32_t(columns))) {
        *maxVariable = layout.nMaxVariable;
        return true;
    }
    const auto older = layout.olderShapes.find(int32_t(columns));
    if (older == layout.olderShapes.end() || older->second.nFixedEnd != int32_t(fixedEnd)) return false;
    *maxVariable = older->second.nMaxVariable;
    return true;
}

bool CDeletedRowScanner::IsOwnPage(const uint8_t* page, const CSqlTable& table) const {
    if (LoadU16(page + page::kHeaderWord) != page::kDataPage) return false;
    const uint32_t id = LoadU32(page + page::kObjectId);
    if (!IsFormat2005()) return id == table.GetId();
    return table.OwnsPageOfAllocUnit(LoadU16(page + page::kIndexId2005Hi), id);
}

uint32_t CDeletedRowScanner::CoveredLength(const uint8_t* page, uint32_t offset) {
    if (!page::IsValidRecordOffset(offset)) return 0;
    const uint8_t* rec = page + offset;
    const uint32_t room = page::kPageSize - offset;
    if (cd::IsCdRecord(rec[0])) {
        CCompressedRecord record;
        return record.Parse(rec, room) ? record.GetLength() : 0;
    }
    const uint8_t status = rec[record::kStatusA];
    if (record::RecordType(status) == record::kForwardingStub)
        return room >= record::kForwardingStubSize ? record::kForwardingStubSize : 0;
    if (room < 4) return 0;
    const uint32_t fixedEnd = LoadU16(rec + record::kFixedEnd);
    if (fixedEnd < record::kFixedStart || fixedEnd + 2 > room) return 0;
    uint32_t end = fixedEnd + 2;
    if (status & record::kHasNullBitmap) end += (LoadU16(rec + fixedEnd) + 7) / 8;
    if (status & record::kHasVariableColumns) {
        if (end + 2 > room) return 0;
        const uint32_t count = LoadU16(rec + end);
        const uint32_t array = end + 2;
        end = array + 2 * count;
        if (end > room) return 0;
        if (count > 0) end = std::max(end, uint32_t(LoadU16(rec + array + 2 * (count - 1)) & record::kOffsetMask));
    }
    if (status & record::kHasVersioning) end += kVersionTagSize;
    return end <= room ? end : 0;
}

bool CDeletedRowScanner::IsTextPointerOfTable(const uint8_t* pointer, bool linkForm, const STLayout& layout) {
    const STPageId pageNo = linkForm ? LoadOffRowLinkPage(pointer) : LoadTextPointerPage(pointer);
    const uint16_t slot = LoadU16(pointer + (linkForm ? record::kOffRowLinkSlot : record::kTextPointerSlot));
    if (!m_reader.PageInside(pageNo) || !IsTextPage(m_reader.ReadHeaderWord(pageNo))) return false;
    if (slot >= m_reader.ReadU16(pageNo, page::kSlotCount)) return false;
    const uint32_t owner = m_reader.ReadU32(pageNo, page::kObjectId);
    if (!layout.b2005) return owner == layout.nTableId;
    return layout.textOwners.empty() ||
           layout.textOwners.count(OwnerKey(m_reader.ReadU16(pageNo, page::kIndexId2005Hi), owner));
}

void CDeletedRowScanner::LearnTextOwner(const uint8_t* rec, uint32_t length, STLayout& layout) {
    if (!layout.b2005 || m_nTextOwnerProbes >= kTextOwnerProbes || !(rec[0] & record::kHasVariableColumns)) return;
    const uint32_t fixedEnd = LoadU16(rec + record::kFixedEnd);
    const uint32_t array = fixedEnd + 2 + (LoadU16(rec + fixedEnd) + 7) / 8 + 2;
    if (array > length) return;
    const uint32_t count = LoadU16(rec + array - 2);
    uint32_t previous = array + 2 * count;
    if (previous > length) return;
    for (uint32_t k = 1; k <= count && m_nTextOwnerProbes < kTextOwnerProbes; ++k) {
        const uint16_t entry = LoadU16(rec + array + 2 * (k - 1));
        const uint32_t end = entry & record::kOffsetMask;
        if (end < previous || end > length) return;
        const bool pointer = std::find(layout.textPointerColumns.begin(), layout.textPointerColumns.end(), int32_t(k)) !=
                             layout.textPointerColumns.end();
        STPageId pageNo;
        if (pointer && end - previous == record::kTextPointerSize)
            pageNo = LoadTextPointerPage(rec + previous);
        else if ((entry & record::kComplexColumn) && end - previous >= record::kOffRowHeaderSize + record::kOffRowLinkSize)
            pageNo = LoadOffRowLinkPage(rec + previous + record::kOffRowHeaderSize);
        if (!pageNo.IsNull() && m_reader.PageInside(pageNo)) {
            ++m_nTextOwnerProbes;
            if (IsTextPage(m_reader.ReadHeaderWord(pageNo)))
                layout.textOwners.insert(OwnerKey(m_reader.ReadU16(pageNo, page::kIndexId2005Hi),
                                                  m_reader.ReadU32(pageNo, page::kObjectId)));
        }
        previous = end;
    }
}

uint32_t CDeletedRowScanner::ExactLength(const uint8_t* page, uint32_t offset, uint32_t limit, const STLayout& layout) {
    limit = std::min(limit, page::kPageSize);
    if (offset < page::kHeaderSize || offset + 2 > limit) return 0;
    if (cd::IsCdRecord(page[offset])) return ExactCdLength(page, offset, limit, layout);
    if (offset + 7 > limit) return 0;
    const uint8_t* rec = page + offset;
    const uint32_t room = limit - offset;
    const uint8_t status = rec[record::kStatusA];
    const uint8_t type = record::RecordType(status);
    if ((status & kUnusedStatusBits) || !(status & record::kHasNullBitmap) || rec[record::kStatusB] != 0) return 0;
    if (type != record::kPrimaryRecord && type != record::kGhostDataRecord) return 0;
    const uint32_t fixedEnd = LoadU16(rec + record::kFixedEnd);
    if (fixedEnd < record::kFixedStart || fixedEnd + 2 > room) return 0;
    const uint32_t columns = LoadU16(rec + fixedEnd);
    int32_t maxVariable = 0;
    if (!FitsShape(layout, fixedEnd, columns, &maxVariable)) return 0;
    const uint8_t* bitmap = rec + fixedEnd + 2;
    uint32_t end = fixedEnd + 2 + (columns + 7) / 8;
    if (end > room) return 0;
    for (int32_t order : layout.notNullOrders)
        if (uint32_t(order) <= columns && (bitmap[(order - 1) / 8] & (1u << ((order - 1) % 8)))) return 0;
    if (status & record::kHasVariableColumns) {
        if (end + 2 > room) return 0;
        const uint32_t count = LoadU16(rec + end);
        if (count == 0 || int32_t(count) > maxVariable) return 0;
        const uint32_t array = end + 2;
        uint32_t previous = array + 2 * count;
        if (previous > room) return 0;
        for (uint32_t k = 1; k <= count; ++k) {
            const uint16_t entry = LoadU16(rec + array + 2 * (k - 1));
            const uint32_t valueEnd = entry & record::kOffsetMask;
            if ((entry & kOffsetUnusedBits) || valueEnd < previous || valueEnd > room) return 0;
            const uint32_t length = valueEnd - previous;
            const bool pointer = std::find(layout.textPointerColumns.begin(), layout.textPointerColumns.end(),
                                           int32_t(k)) != layout.textPointerColumns.end();
            if (pointer && length > 0) {
                if (length != record::kTextPointerSize || !IsTextPointerOfTable(rec + previous, false, layout)) return 0;
            } else if ((entry & record::kComplexColumn) && length > 0) {
                if (length < record::kOffRowHeaderSize + record::kOffRowLinkSize ||
                    (length - record::kOffRowHeaderSize) % record::kOffRowLinkSize != 0)
                    return 0;
                for (uint32_t link = record::kOffRowHeaderSize; link < length; link += record::kOffRowLinkSize)
                    if (!IsTextPointerOfTable(rec + previous + link, true, layout)) return 0;
            }
            previous = valueEnd;
        }
        end = previous;
    }
    if (status & record::kHasVersioning) end += kVersionTagSize;
    return end <= room ? end : 0;
}

uint64_t CDeletedRowScanner::RecordHash(const uint8_t* rec, uint32_t length) {
    // A ghost and its live form differ in the type bits, a versioned copy in its tag: neither
    // makes it another row.
    const uint8_t status = rec[0];
    if ((status & record::kHasVersioning) && length >= kVersionTagSize) length -= kVersionTagSize;
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](uint8_t b) {
        hash ^= b;
        hash *= 1099511628211ull;
    };
    mix(static_cast<uint8_t>(status & ~(record::kTypeMask | record::kHasVersioning)));
    for (uint32_t i = 1; i < length; ++i) mix(rec[i]);
    mix(static_cast<uint8_t>(length));
    mix(static_cast<uint8_t>(length >> 8));
    return hash;
}

void CDeletedRowScanner::ScanLivePage(const uint8_t* page, STPageId pageNo, STLayout& layout,
                                      std::vector<STCandidate>& found) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    const uint32_t arrayStart = SlotArrayStart(page);
    std::vector<uint16_t> ghosts;
    for (uint32_t i = 0; i < slots && page::SlotEntryPos(i) >= page::kHeaderSize; ++i) {
        const uint16_t offset = LoadU16(page + page::SlotEntryPos(i));
        if (!page::IsValidRecordOffset(offset)) continue;
        if (cd::IsCdRecord(page[offset])) {
            // A CD ghost is a deleted row; a live one is hashed, so its copies are told apart.
            CCompressedRecord cdRecord;
            if (!cdRecord.Parse(page + offset, arrayStart > offset ? arrayStart - offset : 0)) continue;
            if (cdRecord.GetType() == cd::kGhostData) {
                ghosts.push_back(offset);
            } else if (cdRecord.GetType() == cd::kPrimary || cdRecord.GetType() == cd::kForwarded) {
                m_liveHashes.push_back(RecordHash(page + offset, cdRecord.GetLength()));
                layout.cdColumnCounts.insert(cdRecord.GetColumnCount());
            }
            continue;
        }
        const uint8_t type = record::RecordType(page[offset]);
        if (type == record::kGhostDataRecord) {
            ghosts.push_back(offset);
            continue;
        }
        if (type != record::kPrimaryRecord && type != record::kForwardedRecord) continue;
        const uint32_t length = CoveredLength(page, offset);
        if (length == 0) continue;
        m_liveHashes.push_back(RecordHash(page + offset, length));
        if (type != record::kPrimaryRecord || !(page[offset] & record::kHasNullBitmap)) continue;
        // The live records say what the catalog may not (columns dropped or added later).
        const uint8_t* rec = page + offset;
        const uint32_t fixedEnd = LoadU16(rec + record::kFixedEnd);
        layout.fixedEnds.insert(int32_t(fixedEnd));
        layout.columnCounts.insert(LoadU16(rec + fixedEnd));
        LearnTextOwner(rec, length, layout);
    }
    for (uint16_t offset : ghosts) {
        const uint32_t length = ExactLength(page, offset, arrayStart, layout);
        if (length > 0) found.push_back(Candidate(page, pageNo, offset, length, kGhost));
    }
}

void CDeletedRowScanner::ScanFreedRanges(const uint8_t* page, STPageId pageNo, const STLayout& layout,
                                         std::vector<STCandidate>& found) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    const uint32_t arrayStart = SlotArrayStart(page);
    std::vector<std::pair<uint32_t, uint32_t>> covered;
    for (uint32_t i = 0; i < slots && page::SlotEntryPos(i) >= page::kHeaderSize; ++i) {
        const uint16_t offset = LoadU16(page + page::SlotEntryPos(i));
        if (offset == 0) continue;  // a freed slot
        const uint32_t length = CoveredLength(page, offset);
        // Where a live record's extent cannot be told, no byte of the page is safe to read as free.
        if (length == 0) return;
        // A record shorter than a forwarding stub has the stub's room.
        covered.emplace_back(offset, std::min(offset + std::max(length, kMinimumRecord), page::kPageSize));
    }
    std::sort(covered.begin(), covered.end());
    // A page-compressed page's CI record lies before every record and is no free space.
    uint32_t start = CiEnd(page);
    const bool cdRecords = !layout.cdTypes.empty();
    auto scanGap = [&](uint32_t from, uint32_t to) {
        for (uint32_t pos = from; pos + 7 <= to;) {
            if (IsStopRequested()) return;
            const uint8_t status = page[pos];
            const bool candidate = cdRecords ? cd::IsCdRecord(status)
                                             : (status & record::kHasNullBitmap) && !(status & kUnusedStatusBits);
            const uint32_t length = candidate ? ExactLength(page, pos, to, layout) : 0;
            if (length == 0) {
                ++pos;
                continue;
            }
            found.push_back(Candidate(page, pageNo, pos, length, kFreedSlot));
            pos += length;
        }
    };
    for (const auto& [from, to] : covered) {
        if (from > start) scanGap(start, std::min(from, arrayStart));
        start = std::max(start, to);
    }
    if (start < arrayStart) scanGap(start, arrayStart);
}

void CDeletedRowScanner::ScanFreedPage(const uint8_t* page, STPageId pageNo, const STLayout& layout,
                                       std::vector<STCandidate>& found) {
    const uint32_t slots = LoadU16(page + page::kSlotCount);
    const uint32_t arrayStart = SlotArrayStart(page);
    for (uint32_t i = 0; i < slots && page::SlotEntryPos(i) >= page::kHeaderSize; ++i) {
        const uint16_t offset = LoadU16(page + page::SlotEntryPos(i));
        if (!page::IsValidRecordOffset(offset)) continue;
        const uint32_t length = ExactLength(page, offset, arrayStart, layout);
        if (length > 0)
            found.push_back(Candidate(page, pageNo, offset, length, kFreedPage));
    }
}

bool CDeletedRowScanner::StoreRows(CSqlTable* table, const std::vector<STCandidate>& found, STStore& store) {
    STDeletedRows& rows = table->GetDeletedRows();
    if (found.empty()) return !IsStopRequested();
    // A few candidates are looked for among the live hashes; many (a freed table) are looked up
    // in a set of them, made once.
    std::unordered_set<uint64_t> copies;
    if (!store.bLiveSet && found.size() >= kLiveSetThreshold) {
        store.live.insert(m_liveHashes.begin(), m_liveHashes.end());
        store.bLiveSet = true;
    }
    if (!store.bLiveSet) {
        std::unordered_set<uint64_t> candidates;
        for (const STCandidate& candidate : found)
            candidates.insert(RecordHash(candidate.bytes.data(), uint32_t(candidate.bytes.size())));
        for (uint64_t hash : m_liveHashes)
            if (candidates.count(hash)) copies.insert(hash);
    }
    const std::unordered_set<uint64_t>& same = store.bLiveSet ? store.live : copies;
    std::vector<uint8_t> scratch(page::kPageSize);
    for (const STCandidate& candidate : found) {
        if (IsStopRequested()) break;
        if (same.count(RecordHash(candidate.bytes.data(), uint32_t(candidate.bytes.size())))) {
            ++rows.nSameAsLive;
            continue;
        }
        if (!store.bOpened) {
            // Registered before the first write, so a file left half written goes with the table.
            rows.strStorePath = CFileManager().GetWorkFilePath(u"");
            store.pParser = std::make_unique<CDataPageParser>();
            if (rows.strStorePath.empty() ||
                !store.pParser->OpenRecordSession(table, m_strFilePath, rows.strStorePath))
                return false;
            store.bOpened = true;
        }
        // The record alone on a page of its own: the decoder reads nothing but the record.
        std::fill(scratch.begin(), scratch.end(), 0);
        std::copy(candidate.bytes.begin(), candidate.bytes.end(), scratch.begin() + candidate.nOffset);
        // With the CI of its page, whose prefixes and dictionary its values refer to.
        if (!candidate.ci.empty()) {
            std::copy(candidate.ci.begin(), candidate.ci.end(), scratch.begin() + ci::kOffset);
            scratch[ci::kPageTypeFlags] |= ci::kPageHasCi;
        }
        std::string source = candidate.nSource == kGhost       ? kGhostSource
                             : candidate.nSource == kFreedSlot ? kFreedSlotSource
                                                               : kFreedPagePrefix + std::to_string(candidate.page.nFile) + ":" +
                                                                     std::to_string(candidate.page.nPage);
        if (!store.pParser->AppendSessionRecord(scratch.data(), candidate.nOffset, source)) continue;
        m_storedColumns.push_back(StoredColumns(candidate.bytes));
        if (candidate.nSource == kGhost) ++rows.nGhost;
        else if (candidate.nSource == kFreedSlot) ++rows.nFreedSlot;
        else ++rows.nFreedPage;
    }
    return !IsStopRequested();
}

bool CDeletedRowScanner::CloseStore(STStore& store) {
    const bool closed = !store.bOpened || store.pParser->CloseRecordSession();
    store = STStore{};
    return closed;
}

bool CDeletedRowScanner::ScanTable(CSqlTable* table) {
    if (!table) return false;
    STDeletedRows& rows = table->GetDeletedRows();
    if (!rows.strStorePath.empty()) ::unlink(Utf16ToUtf8(rows.strStorePath).c_str());
    rows = STDeletedRows{};
    const bool done = SearchTable(table);
    // A table the stop cut short is not searched: a later search starts it again.
    if (!done && IsStopRequested()) {
        if (!rows.strStorePath.empty()) ::unlink(Utf16ToUtf8(rows.strStorePath).c_str());
        rows = STDeletedRows{};
        return false;
    }
    rows.bScanned = true;
    return done;
}

bool CDeletedRowScanner::SearchTable(CSqlTable* table) {
    if (!m_bPrepared && !Prepare()) return false;
    STLayout layout;
    LearnLayout(*table, &layout);
    m_liveHashes.clear();
    m_storedColumns.clear();
    m_nTextOwnerProbes = 0;
    std::vector<STCandidate> found;
    std::vector<uint8_t> page(page::kPageSize);
    const CPageList& pages = table->GetPageList();
    const bool ownerKnown = !IsFormat2005() || table->GetAllocUnitId() != 0;
    for (size_t p = 0; p < pages.GetSize() && ownerKnown; ++p) {
        if (IsStopRequested()) return false;
        const STPageId pageNo = pages.GetAt(p);
        if (!m_reader.PageInside(pageNo) || !m_reader.ReadPage(pageNo, page.data()) || !IsOwnPage(page.data(), *table))
            continue;
        ScanLivePage(page.data(), pageNo, layout, found);
        ScanFreedRanges(page.data(), pageNo, layout, found);
    }
    // The live pass's candidates wait for every live record; freed pages' go in batches, so a
    // truncated table of millions of rows is never held in memory.
    STStore store;
    if (!StoreRows(table, found, store)) {
        CloseStore(store);
        return false;
    }
    found.clear();
    // A table whose owner is not known has no freed pages that could be told to be its own.
    std::vector<STPageId> freed;
    for (uint64_t key : OwnerKeys(*table)) {
        const auto it = m_freedPages.find(key);
        if (it != m_freedPages.end()) freed.insert(freed.end(), it->second.begin(), it->second.end());
    }
    std::sort(freed.begin(), freed.end());
    freed.erase(std::unique(freed.begin(), freed.end()), freed.end());
    bool stored = true;
    for (STPageId pageNo : freed) {
        if (IsStopRequested()) break;
        if (pages.Contains(pageNo) || !m_reader.ReadPage(pageNo, page.data()) || !IsOwnPage(page.data(), *table)) continue;
        ScanFreedPage(page.data(), pageNo, layout, found);
        if (found.size() >= kBatch) {
            stored = StoreRows(table, found, store);
            found.clear();
            if (!stored) break;
        }
    }
    stored = stored && StoreRows(table, found, store);
    const bool closed = CloseStore(store);
    return stored && closed && DropLiveCopies(table);
}
