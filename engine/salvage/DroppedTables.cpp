// The dropped tables of CDeletedRowScanner: freed pages of owners the catalog no longer has.
#include <algorithm>
#include <memory>
#include <set>

#include "api/EngineFlags.h"
#include "salvage/InferredColumns.h"
#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"
#include "records/DeletedRowScanner.h"

using namespace ferrox;

namespace {

constexpr uint32_t kAllocUnitHiOfUserTables = 256;  // 2005: system base tables' units have 0 or 1

// Freed pages of the server's own tables are no user's table. A 2000 page, and a 2005 page from
// before an upgrade, names its object; a 2005 user table's units have 256 or more in the high part.
bool IsServerOwned(uint64_t key, bool is2005) {
    const uint16_t hi = uint16_t(key >> 32);
    const uint32_t id = uint32_t(key);
    if (!is2005 || hi == 0) return id == 0 || IsSystemObjectId(id);
    return hi < kAllocUnitHiOfUserTables;
}

constexpr uint32_t kMaxColumns = 1024;     // of a table without sparse columns
constexpr uint32_t kMaxFixedEnd = 8064;    // the fixed part of the longest row, with its header
constexpr uint32_t kVersionTag = 14;
constexpr uint8_t kUnusedStatusBits = 0x81;
constexpr uint16_t kOffsetUnusedBits = 0x6000;
// Records a group of freed pages must hold before a layout is inferred from it: one record of
// a few bytes that happen to parse is no table.
constexpr uint64_t kMinimumInferredRecords = 2;

// The shape one record of a freed page shows, read without any table's layout.
struct STShape {
    uint32_t nFixedEnd = 0;
    uint32_t nColumns = 0;
    uint32_t nVariable = 0;
    uint32_t nLength = 0;
};

// Whether the bytes at offset are a whole data or ghost record ending at or before limit: the
// status bits of one, a fixed part and null bitmap inside it, variable offsets that rise
// inside it and no more variable columns than columns.
bool ReadShape(const uint8_t* page, uint32_t offset, uint32_t limit, STShape* shape) {
    if (offset < page::kHeaderSize || offset + 7 > limit) return false;
    const uint8_t* rec = page + offset;
    const uint32_t room = limit - offset;
    const uint8_t status = rec[record::kStatusA];
    const uint8_t type = record::RecordType(status);
    if ((status & kUnusedStatusBits) || !(status & record::kHasNullBitmap) || rec[record::kStatusB] != 0) return false;
    if (type != record::kPrimaryRecord && type != record::kGhostDataRecord) return false;
    const uint32_t fixedEnd = LoadU16(rec + record::kFixedEnd);
    if (fixedEnd < record::kFixedStart || fixedEnd > kMaxFixedEnd || fixedEnd + 2 > room) return false;
    const uint32_t columns = LoadU16(rec + fixedEnd);
    if (columns == 0 || columns > kMaxColumns) return false;
    uint32_t end = fixedEnd + 2 + (columns + 7) / 8;
    if (end > room) return false;
    uint32_t variable = 0;
    if (status & record::kHasVariableColumns) {
        if (end + 2 > room) return false;
        variable = LoadU16(rec + end);
        if (variable == 0 || variable > columns) return false;
        const uint32_t array = end + 2;
        end = array + 2 * variable;
        if (end > room) return false;
        for (uint32_t k = 0; k < variable; ++k) {
            const uint16_t entry = LoadU16(rec + array + 2 * k);
            const uint32_t valueEnd = entry & record::kOffsetMask;
            if ((entry & kOffsetUnusedBits) || valueEnd < end || valueEnd > room) return false;
            end = valueEnd;
        }
    }
    if (status & record::kHasVersioning) end += kVersionTag;
    if (end > room) return false;
    *shape = {fixedEnd, columns, variable, end};
    return true;
}

void CopyColumns(const CSqlTable& from, CSqlTable* to) {
    for (const CSqlColumn* c = from.m_pColumnList ? from.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext) {
        auto* column = new CSqlColumn;
        column->SetColName(c->GetColName());
        column->SetDataType(c->GetDataType());
        column->SetUserDataType(c->GetUserDataType());
        column->SetTypeState(c->GetTypeState());
        column->SetLength(c->GetLength());
        column->SetPrecision(c->GetPrecision());
        column->SetScale(c->GetScale());
        column->SetColId(c->GetColId());
        column->SetXOffset(c->GetXOffset());
        column->SetBitPos(c->GetBitPos());
        column->SetColOrder(c->GetColOrder());
        column->SetPhysicalColId(c->GetPhysicalColId());
        column->SetCollationId(c->GetCollationId());
        column->SetComputed(c->IsComputed());
        column->SetComputedText(c->GetComputedText());
        column->SetSparse(c->IsSparse());
        column->SetColumnSet(c->IsColumnSet());
        AddTail(to->m_pColumnList, column);
    }
    // Its records are in the template's storage (CD records of a compressed table, say).
    to->SetCompression(from.GetCompression());
}

}  // namespace

std::vector<uint64_t> CDeletedRowScanner::OwnerKeys(const CSqlTable& table) const {
    std::vector<uint64_t> keys;
    if (IsFormat2005() && table.GetAllocUnitId() != 0) {
        const uint64_t unit = table.GetAllocUnitId();
        keys.push_back(OwnerKey(uint16_t(unit >> page::kAllocUnitHiShift), uint32_t(unit >> page::kAllocUnitIdShift)));
        keys.push_back(OwnerKey(0, table.GetId()));
    } else if (!IsFormat2005()) {
        keys.push_back(OwnerKey(0, table.GetId()));
    }
    return keys;
}

bool CDeletedRowScanner::InferDroppedLayout(const std::vector<STPageId>& pages, uint64_t key, STLayout* layout,
                                            int16_t* place, uint64_t* nullAtPlace) {
    std::vector<uint8_t> page(page::kPageSize);
    STShape first;
    uint64_t records = 0;
    std::vector<uint64_t> nullCounts;
    uint32_t maxVariable = 0;
    for (STPageId pageNo : pages) {
        if (IsStopRequested() || !m_reader.ReadPage(pageNo, page.data())) return false;
        const uint32_t slots = LoadU16(page.data() + page::kSlotCount);
        if (2 * slots > page::kPageSize - page::kHeaderSize) return false;
        const uint32_t arrayStart = page::kPageSize - 2 * slots;
        std::vector<std::pair<uint32_t, uint32_t>> extents;
        for (uint32_t i = 0; i < slots; ++i) {
            const uint16_t offset = LoadU16(page.data() + page::SlotEntryPos(i));
            if (offset == 0) continue;  // a slot freed before the page was
            // A heap's forwarding stubs and moved rows carry no layout of their own; the
            // rows are read where their pages hold them as data records.
            if (page::IsValidRecordOffset(offset)) {
                const uint8_t type = record::RecordType(page[offset]);
                if (type == record::kForwardedRecord || type == record::kForwardingStub) {
                    const uint32_t covered = CoveredLength(page.data(), offset);
                    if (covered == 0 || offset + covered > arrayStart) return false;
                    extents.emplace_back(offset, offset + covered);
                    continue;
                }
            }
            STShape shape;
            // One record that is none, or of another shape, and the pages are not one table's.
            if (!ReadShape(page.data(), offset, arrayStart, &shape)) return false;
            if (records == 0) first = shape;
            if (shape.nFixedEnd != first.nFixedEnd || shape.nColumns != first.nColumns) return false;
            extents.emplace_back(offset, offset + shape.nLength);
            maxVariable = std::max(maxVariable, shape.nVariable);
            nullCounts.resize(shape.nColumns);
            const uint8_t* bitmap = page.data() + offset + shape.nFixedEnd + 2;
            for (uint32_t c = 0; c < shape.nColumns; ++c)
                if ((bitmap[c / 8] >> (c % 8)) & 1) ++nullCounts[c];
            ++records;
        }
        // Records of one page never share a byte.
        std::sort(extents.begin(), extents.end());
        for (size_t i = 1; i < extents.size(); ++i)
            if (extents[i].first < extents[i - 1].second) return false;
    }
    if (records < kMinimumInferredRecords) return false;
    layout->b2005 = IsFormat2005();
    layout->nTableId = uint32_t(key);
    layout->fixedEnds = {int32_t(first.nFixedEnd)};
    layout->columnCounts = {int32_t(first.nColumns)};
    layout->nMaxVariable = int32_t(maxVariable);
    // Every value is read under the null-bitmap place the records set least, so that none is
    // taken for NULL where that place is never set.
    const auto least = std::min_element(nullCounts.begin(), nullCounts.end());
    *place = int16_t(1 + (least - nullCounts.begin()));
    *nullAtPlace = *least;
    // Off-row values must lead to text pages, as in any table's records.
    return CountExact(pages, *layout) == int64_t(records);
}

int64_t CDeletedRowScanner::CountExact(const std::vector<STPageId>& pages, const STLayout& layout) {
    std::vector<uint8_t> page(page::kPageSize);
    int64_t count = 0;
    for (STPageId pageNo : pages) {
        if (IsStopRequested() || !m_reader.ReadPage(pageNo, page.data())) return -1;
        const uint32_t slots = LoadU16(page.data() + page::kSlotCount);
        for (uint32_t i = 0; i < slots && page::SlotEntryPos(i) >= page::kHeaderSize; ++i) {
            const uint16_t offset = LoadU16(page.data() + page::SlotEntryPos(i));
            if (!page::IsValidRecordOffset(offset)) continue;
            const uint8_t type = record::RecordType(page[offset]);
            if (type != record::kPrimaryRecord && type != record::kGhostDataRecord) continue;
            if (ExactLength(page.data(), offset, page::kPageSize - 2 * slots, layout) == 0) return -1;
            ++count;
        }
    }
    return count;
}

uint32_t CDeletedRowScanner::FindDroppedTables(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList || (!m_bPrepared && !Prepare())) return 0;
    const bool is2005 = IsFormat2005();
    std::set<uint64_t> claimed;
    std::vector<CSqlTable*> templates;
    int32_t number = 0;
    for (const CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(const_cast<CSqlObject*>(o));
        if (!table) continue;
        for (uint64_t key : OwnerKeys(*table)) claimed.insert(key);
        if (table->GetName().rfind(u"RecTab##", 0) == 0) ++number;
        if (table->GetObjType() == u"U " && table->HasRowsInPages() && !table->GetDeletedRows().bDropped &&
            table->m_pColumnList && table->m_pColumnList->m_pHead)
            templates.push_back(table);
    }
    // Owners in key order, so the tables are numbered alike on every run.
    std::set<uint64_t> owners;
    for (const auto& [key, pages] : m_freedPages) {
        if (!pages.empty() && !IsServerOwned(key, is2005) && !claimed.count(key)) owners.insert(key);
    }
    uint32_t added = 0;
    for (uint64_t key : owners) {
        if (IsStopRequested()) break;
        const std::vector<STPageId>& pages = m_freedPages[key];
        CSqlTable* match = nullptr;
        int64_t best = 0;
        for (CSqlTable* candidate : templates) {
            STLayout layout;
            LearnLayout(*candidate, &layout);
            // Its long values are on text pages of the dropped owner, not of the template.
            layout.nTableId = uint32_t(key);
            const int64_t count = CountExact(pages, layout);
            if (count > best) {
                best = count;
                match = candidate;
            }
        }
        STLayout inferred;
        int16_t place = 1;
        uint64_t nullAtPlace = 0;
        if (!match && !InferDroppedLayout(pages, key, &inferred, &place, &nullAtPlace)) continue;
        auto dropped = std::make_unique<CSqlTable>();
        dropped->SetName(u"RecTab##" + Utf8ToUtf16(std::to_string(++number)));
        dropped->SetObjType(u"U ");
        dropped->SetId(is2005 ? 0 : uint32_t(key));
        if (is2005) dropped->SetAllocUnitId(page::AllocUnitIdOfHeader(uint16_t(key >> 32), uint32_t(key)));
        dropped->GetDeletedRows().bDropped = true;
        STLayout layout;
        if (match) {
            CopyColumns(*match, dropped.get());
            dropped->GetDeletedRows().strLayoutOf = match->GetName();
            LearnLayout(*match, &layout);
            layout.nTableId = uint32_t(key);
        } else {
            std::string& columns = dropped->GetDeletedRows().strInferredColumns;
            columns = ferrox::SetInferredColumns(dropped.get(), *inferred.fixedEnds.begin(), inferred.nMaxVariable, place);
            // No place of the bitmap is clear in every record: some rows' values read as NULL.
            if (nullAtPlace > 0)
                columns += " (the place they are read under is NULL in " + std::to_string(nullAtPlace) +
                           " records, whose values come back as NULL)";
            layout = inferred;
        }
        claimed.insert(key);
        // Its rows: every record of its pages, read as a table's freed pages are.
        std::vector<STCandidate> found;
        std::vector<uint8_t> page(page::kPageSize);
        m_liveHashes.clear();
        m_storedColumns.clear();
        STStore store;
        for (STPageId pageNo : pages) {
            if (m_reader.ReadPage(pageNo, page.data())) ScanFreedPage(page.data(), pageNo, layout, found);
            if (found.size() >= kBatch) {
                StoreRows(dropped.get(), found, store);
                found.clear();
            }
        }
        StoreRows(dropped.get(), found, store);
        CloseStore(store);
        // Pages of a unit the table had before a rebuild hold copies of its live rows: no
        // table was dropped, and the copies are the table's.
        if (match) DropLiveCopies(dropped.get(), match);
        STDeletedRows& rows = dropped->GetDeletedRows();
        rows.bScanned = true;
        if (rows.GetTotal() == 0) {
            if (match) match->GetDeletedRows().nSameAsLive += rows.nSameAsLive;
            continue;
        }
        AddTail(container->m_pObjectList, static_cast<CSqlObject*>(dropped.release()));
        ++added;
    }
    return added;
}
