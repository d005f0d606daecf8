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

constexpr uint32_t kMinimumRecord = 9;  // no record is shorter: a forwarding stub must fit
// Status bits a data record never has: bit 0 and bit 7 are unused.
constexpr uint8_t kUnusedStatusBits = 0x81;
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
    LearnRecordLayout(table, layout);
}

bool CDeletedRowScanner::IsOwnPage(const uint8_t* page, const CSqlTable& table) const {
    if (LoadU16(page + page::kHeaderWord) != page::kDataPage) return false;
    const uint32_t id = LoadU32(page + page::kObjectId);
    if (!IsFormat2005()) return id == table.GetId();
    return table.OwnsPageOfAllocUnit(LoadU16(page + page::kIndexId2005Hi), id);
}

uint32_t CDeletedRowScanner::CoveredLength(const uint8_t* page, uint32_t offset) {
    return RecordCoveredLength(page, offset);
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
    if (offset >= page::kHeaderSize && offset + 2 <= std::min(limit, page::kPageSize) && cd::IsCdRecord(page[offset]))
        return ExactCdLength(page, offset, limit, layout);
    return ExactRecordLength(page, offset, limit, layout, [&](const uint8_t* pointer, bool linkForm) {
        return IsTextPointerOfTable(pointer, linkForm, layout);
    });
}

uint64_t CDeletedRowScanner::RecordHash(const uint8_t* rec, uint32_t length) { return RecordBytesHash(rec, length); }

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
