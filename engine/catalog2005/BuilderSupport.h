#pragma once
// What the catalog builders of 2005 and later share: reading a system table's record store
// rows back, and finding the objects and columns a row refers to.
#include <cstddef>
#include <cstdint>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog2000/CatalogField.h"
#include "catalog2008/SystemLayouts2008.h"

namespace ferrox::builders {

// A system table's rows, read until the end of its record store file or a stop.
class CRowReader {
public:
    CRowReader(CSqlTable* table, size_t columns) : m_rows(columns) {
        m_bOpen = table && m_rows.Open(table->m_strRecordStorePath);
    }
    bool IsOpen() const { return m_bOpen; }
    bool Next() {
        m_eLast = m_rows.Next();
        return m_eLast == CCatalogRows::ERead::kRow;
    }
    // True when the rows ended with the file rather than with a stop.
    bool Finished() const { return m_eLast != CCatalogRows::ERead::kStopped; }
    const STStoreEntry& operator[](size_t i) const { return m_rows[i]; }

private:
    CCatalogRows m_rows;
    CCatalogRows::ERead m_eLast = CCatalogRows::ERead::kEnd;
    bool m_bOpen = false;
};

// Fields per row of a pseudo table: its layout's column count, never fewer than the builder
// reads, so a table described with an older, shorter layout still reads its own fields.
inline size_t RowWidth(const CSqlTable* table, size_t atLeast) {
    const int described = table && table->m_pColumnList ? table->m_pColumnList->GetItemCount() : 0;
    return described > static_cast<int>(atLeast) ? static_cast<size_t>(described) : atLeast;
}

inline CSqlObject* Head(CSqlDataContainer* container) {
    return container && container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr;
}

inline CSqlTable* FindTable(CSqlDataContainer* container, uint32_t id) {
    return container ? dynamic_cast<CSqlTable*>(container->FindObject(id)) : nullptr;
}

// A rowset id of 0 is what every object without a rowset carries, so it names no table.
inline CSqlTable* FindTableByRowset(CSqlDataContainer* container, uint64_t rowsetId) {
    if (rowsetId == 0) return nullptr;
    return dynamic_cast<CSqlTable*>(SearchRowset(Head(container), rowsetId));
}

inline CSqlColumn* FindColumn(CSqlTable* table, uint32_t colId) { return table->FindColumn(colId); }

// A column's id in its table's rowset. Until the leaf placement says otherwise it is also the
// column's position in the null bitmap.
inline void SetPhysicalColumn(CSqlColumn* column, int32_t physical) {
    column->SetColOrder(static_cast<int16_t>(physical));
    column->SetPhysicalColId(physical);
}

// Where a column lies in the rows of the data rowset. The null bitmap is indexed by the null
// bit, which differs from the physical column id once a column has been dropped.
inline void SetLeafPlacement(CSqlColumn* column, int16_t offset, uint8_t bitPos, int16_t nullBit) {
    column->SetXOffset(offset);
    column->SetBitPos(bitPos);
    if (nullBit > 0) column->SetColOrder(nullBit);
}

// A decimal column placed among the variable-length columns is stored in the vardecimal
// format, which the table then uses for all its decimals (2005 SP2 and later).
inline void NoteVarDecimal(CSqlTable* owner, const CSqlColumn* column) {
    constexpr uint8_t kDecimal = 106;
    constexpr uint8_t kNumeric = 108;
    const uint8_t type = column->GetDataType();
    if ((type == kDecimal || type == kNumeric) && column->GetXOffset() < 0 && !owner->IsCompressed())
        owner->SetCompression(CSqlTable::kVarDecimal);
}

// sysrowsets.cmprlevel as the table's compression. A level no server is known to write is
// taken for page compression: its records are read only where they are CD records, and
// every other is counted as not parsing.
inline CSqlTable::ECompression CompressionOfLevel(uint8_t level) {
    switch (level) {
    case sys2008::kNoCompression: return CSqlTable::kNone;
    case sys2008::kRowCompression: return CSqlTable::kRowCompression;
    case sys2008::kColumnstore:
    case sys2008::kColumnstoreArchive: return CSqlTable::kColumnstore;
    default: return CSqlTable::kPageCompression;
    }
}

}  // namespace ferrox::builders
