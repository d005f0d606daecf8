#include "salvage/DerivedLayout.h"

#include <algorithm>
#include <vector>

#include "pages/PageFormat.h"

namespace ferrox {
namespace {

constexpr uint8_t kBit = 104;
constexpr int kBitsPerByte = 8;
constexpr int16_t kClusteredIndexId = 1;
constexpr uint32_t kMaxDroppedRun = 64;

// Stored in the variable part of a record: the character and binary types of variable length,
// the long-value pointers, sql_variant, xml and the CLR types.
bool IsVariable(const CSqlColumn& c) {
    switch (c.GetDataType()) {
    case 34: case 35: case 98: case 99: case 165: case 167: case 231: case 240: case 241:
        return true;
    default:
        return c.GetLength() < 0;
    }
}

// One physical column: a column of the table, or the place of a dropped one (a missing column
// id), which still holds a null bit and, when variable-length, an entry of the offset array.
struct STSlot {
    CSqlColumn* pColumn = nullptr;
    bool bVariable = false;
};

// A clustered table's rows hold its key columns first; the others follow in column id order,
// with the places of dropped columns kept. A dropped column between two variable-length ones is
// taken to have been variable-length too; elsewhere its width is unknown and taken as none.
std::vector<STSlot> PhysicalOrder(CSqlTable* table) {
    std::vector<CSqlColumn*> columns;
    for (CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext) columns.push_back(c);
    std::stable_sort(columns.begin(), columns.end(),
                     [](const CSqlColumn* a, const CSqlColumn* b) { return a->GetColId() < b->GetColId(); });
    std::vector<STSlot> slots;
    for (CSqlColumn* c : columns)
        if (c->GetIndexId() == kClusteredIndexId) slots.push_back({c, IsVariable(*c)});
    uint32_t expected = 1;
    const CSqlColumn* previous = nullptr;
    for (CSqlColumn* c : columns) {
        // Ids far apart are no run of dropped columns (a damaged id, say): no places for them.
        const uint32_t missing = c->GetColId() > expected ? c->GetColId() - expected : 0;
        if (missing <= kMaxDroppedRun) {
            const bool variable = previous && IsVariable(*previous) && IsVariable(*c);
            for (uint32_t k = 0; k < missing; ++k) slots.push_back({nullptr, variable});
        }
        expected = c->GetColId() + 1;
        // A computed column, a sparse one (its value is in the sparse vector) and a column set
        // have no place in the rows, but their ids are no gap either.
        if (c->IsComputed() || c->IsSparse() || c->IsColumnSet()) continue;
        previous = c;
        if (c->GetIndexId() != kClusteredIndexId) slots.push_back({c, IsVariable(*c)});
    }
    return slots;
}

}  // namespace

bool NeedsDerivedLayout(const CSqlTable& table) {
    const CSqlColumn* head = table.m_pColumnList ? table.m_pColumnList->m_pHead : nullptr;
    // A stored column the catalog did not place makes the places of the others doubtful too:
    // with part of the placement lost, the whole layout is the one a server gives a new table.
    // A 2005 file keeps the physical ids (sysrowsetcolumns) apart from the leaf places
    // (syshobtcolumns): a column with an id but no place (offset 0) lost the latter.
    for (const CSqlColumn* c = head; c; c = c->m_pNext)
        if (!c->IsComputed() && !c->IsSparse() && !c->IsColumnSet() &&
            (c->GetPhysicalColId() == 0 || c->GetXOffset() == 0))
            return true;
    return false;
}

void DeriveLayout(CSqlTable* table) {
    if (!table || !table->m_pColumnList) return;
    int32_t offset = record::kFixedStart;
    int16_t variable = 0;
    int16_t position = 0;
    int32_t bitByte = 0;  // offset of the byte the next bit column shares; 0: none open
    int bitsUsed = 0;
    for (const STSlot& slot : PhysicalOrder(table)) {
        ++position;
        if (slot.bVariable) ++variable;
        CSqlColumn* c = slot.pColumn;
        if (!c) continue;
        c->SetPhysicalColId(position);
        c->SetColOrder(position);
        if (slot.bVariable) {
            c->SetXOffset(static_cast<int16_t>(-variable));
        } else if (c->GetDataType() == kBit) {
            if (bitByte == 0 || bitsUsed == kBitsPerByte) {
                bitByte = offset++;
                bitsUsed = 0;
            }
            c->SetXOffset(static_cast<int16_t>(bitByte));
            c->SetBitPos(static_cast<uint8_t>(bitsUsed++));
        } else {
            c->SetXOffset(static_cast<int16_t>(offset));
            // Past a page no record could hold it: what follows reads as NULL, never wraps.
            offset = std::min<int32_t>(offset + std::max<int16_t>(c->GetLength(), 0), page::kPageSize);
        }
    }
}

}  // namespace ferrox
