#include "records/RecordShapes.h"

#include <algorithm>

#include "api/EngineFlags.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "records/CompressedRecord.h"

namespace ferrox {

namespace {

constexpr uint8_t kImage = 34;
constexpr uint8_t kText = 35;
constexpr uint8_t kNText = 99;
constexpr uint8_t kBit = 104;
// Status bits a data record never has: bit 0 and bit 7 are unused.
constexpr uint8_t kUnusedStatusBits = 0x81;
// Bits 13 and 14 of a variable column's end offset are never set: a page is 8192 bytes.
constexpr uint16_t kOffsetUnusedBits = 0x6000;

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
void AddShapes(std::vector<STPlace> places, STRecordLayout* layout) {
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

}  // namespace

void LearnRecordLayout(const CSqlTable& table, STRecordLayout* layout) {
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

bool FitsRecordShape(const STRecordLayout& layout, uint32_t fixedEnd, uint32_t columns, int32_t* maxVariable) {
    if (layout.fixedEnds.count(int32_t(fixedEnd)) && layout.columnCounts.count(int32_t(columns))) {
        *maxVariable = layout.nMaxVariable;
        return true;
    }
    const auto older = layout.olderShapes.find(int32_t(columns));
    if (older == layout.olderShapes.end() || older->second.nFixedEnd != int32_t(fixedEnd)) return false;
    *maxVariable = older->second.nMaxVariable;
    return true;
}

uint32_t RecordCoveredLength(const uint8_t* page, uint32_t offset) {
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

uint32_t ExactRecordLength(const uint8_t* page, uint32_t offset, uint32_t limit, const STRecordLayout& layout,
                           const std::function<bool(const uint8_t*, bool)>& pointerOk) {
    limit = std::min(limit, page::kPageSize);
    if (offset < page::kHeaderSize || offset + 2 > limit) return 0;
    if (cd::IsCdRecord(page[offset])) return 0;  // CD records have a checker of their own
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
    if (!FitsRecordShape(layout, fixedEnd, columns, &maxVariable)) return 0;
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
                if (length != record::kTextPointerSize || !pointerOk(rec + previous, false)) return 0;
            } else if ((entry & record::kComplexColumn) && length > 0) {
                if (length < record::kOffRowHeaderSize + record::kOffRowLinkSize ||
                    (length - record::kOffRowHeaderSize) % record::kOffRowLinkSize != 0)
                    return 0;
                for (uint32_t link = record::kOffRowHeaderSize; link < length; link += record::kOffRowLinkSize)
                    if (!pointerOk(rec + previous + link, true)) return 0;
            }
            previous = valueEnd;
        }
        end = previous;
    }
    if (status & record::kHasVersioning) end += kVersionTagSize;
    return end <= room ? end : 0;
}

uint64_t RecordBytesHash(const uint8_t* rec, uint32_t length) {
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

}  // namespace ferrox
