#include "records/CompressedRowReader.h"

#include <cstring>

#include "catalog/SqlTable.h"
#include "catalog/StorageTypes.h"
#include "records/CompressedValue.h"
#include "records/PageDictionary.h"

using namespace ferrox;

namespace {

bool IsTextPointerType(uint8_t type) {
    return type == xtype::kText || type == xtype::kNText || type == xtype::kImage;
}

// A complex value of the long region: a text pointer, or an off-row structure named by its
// first byte.
void ComplexValue(bool textPointer, const STCdColumn& c, ICdValueSink& sink) {
    if (textPointer) {
        if (c.nSize == cd::kTextPointerSize)
            sink.TextPointer(c.pData);
        else
            sink.Undecodable();
        return;
    }
    if (c.nSize > 0 && (c.pData[0] == cd::kRowOverflowRoot || c.pData[0] == cd::kInlineRoot))
        sink.OffRow(c.pData, c.nSize);
    else
        sink.Undecodable();
}

}  // namespace

CCompressedRowReader::CCompressedRowReader() : m_expanded(kExpandedValueRoom) {}

CCompressedRowReader::EResult CCompressedRowReader::Decode(const CSqlTable& table, const uint8_t* rec, size_t room,
                                                           const CPageDictionary* dictionary, bool acceptGhosts,
                                                           ICdValueSink& sink) {
    if (!m_record.Parse(rec, room)) return EResult::kDamaged;
    const uint8_t type = m_record.GetType();
    if (type == cd::kForwarding || type == cd::kIndex || type == cd::kGhostIndex) return EResult::kNotRow;
    if (m_record.IsGhost() && !acceptGhosts) return EResult::kNotRow;
    // A table that lost its column definitions cannot tell its values apart: none is read.
    if (!table.m_pColumnList || !table.m_pColumnList->m_pHead) return EResult::kDamaged;
    if (m_pPlanned != &table) PlanColumns(table);
    if (dictionary && dictionary->GetGeneration() != m_nSymbolGeneration) {
        m_nSymbolGeneration = dictionary->GetGeneration();
        for (auto& symbols : m_symbols) symbols.clear();
        m_symbolBytes.clear();
    }
    for (uint32_t i = 0; i < m_plan.size(); ++i) DecodeColumn(i, dictionary, sink);
    return EResult::kRow;
}

void CCompressedRowReader::PlanColumns(const CSqlTable& table) {
    m_pPlanned = &table;
    m_plan.clear();
    for (const CSqlColumn* col = table.m_pColumnList->m_pHead; col; col = col->m_pNext) {
        STColumnPlan plan;
        // The record's columns are the rowset's physical ones, in null-bit order. A compressed
        // table has no sparse columns (the server refuses them together).
        const int32_t order = col->GetColOrder();
        if (!col->IsSparse() && !col->IsColumnSet() && order >= 1) plan.nIndex = uint32_t(order - 1);
        plan.type = ValueTypeOf(*col);
        plan.bBit = col->GetDataType() == xtype::kBit;
        plan.nBitByte = col->GetBitPos() < 8 ? uint8_t(1u << col->GetBitPos()) : 0;
        plan.bTextPointer = IsTextPointerType(col->GetDataType());
        m_plan.push_back(plan);
    }
    m_symbols.assign(m_plan.size(), {});
    m_symbolBytes.clear();
}

bool CCompressedRowReader::CachedSymbol(uint32_t plan, uint32_t symbol, const CPageDictionary& dictionary,
                                        ICdValueSink& sink) {
    std::vector<std::pair<uint32_t, uint32_t>>& symbols = m_symbols[plan];
    if (symbol >= symbols.size() || symbols[symbol].first == 0) return false;
    sink.Value(m_symbolBytes.data() + symbols[symbol].first - 1, symbols[symbol].second);
    return true;
}

void CCompressedRowReader::CacheSymbol(uint32_t plan, uint32_t symbol, const uint8_t* data, size_t size) {
    std::vector<std::pair<uint32_t, uint32_t>>& symbols = m_symbols[plan];
    if (symbol >= symbols.size()) symbols.resize(symbol + 1);
    symbols[symbol] = {uint32_t(m_symbolBytes.size() + 1), uint32_t(size)};
    m_symbolBytes.insert(m_symbolBytes.end(), data, data + size);
}

void CCompressedRowReader::DecodeColumn(uint32_t plan, const CPageDictionary* dictionary, ICdValueSink& sink) {
    const STColumnPlan& column = m_plan[plan];
    // Columns added after the row was written lie past its end and are NULL in it.
    if (column.nIndex >= m_record.GetColumnCount()) {
        sink.Null();
        return;
    }
    const uint32_t i = column.nIndex;
    const STCdColumn& c = m_record.GetColumn(i);
    if (c.nDescriptor == cd::kNull) {
        sink.Null();
        return;
    }
    if (column.bBit) {
        // A bit takes its descriptor alone; the byte goes out as the shared bit byte of an
        // uncompressed record would hold it.
        const bool set = c.nDescriptor == cd::kBitTrue || (c.nSize > 0 && c.pData[0] != 0);
        const uint8_t byte = set ? column.nBitByte : 0;
        sink.Value(&byte, 1);
        return;
    }
    if (c.bComplex) {
        ComplexValue(column.bTextPointer, c, sink);
        return;
    }
    uint32_t symbol = UINT32_MAX, used = 0;
    if (c.nDescriptor == cd::kSymbol && dictionary && !column.bTextPointer &&
        CCompressedRecord::ReadNumber(c.pData, c.nSize, &symbol, &used) &&
        CachedSymbol(plan, symbol, *dictionary, sink))
        return;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!Resolve(i, dictionary, &data, &size)) {
        sink.Undecodable();
        return;
    }
    if (column.bTextPointer) {
        if (size == cd::kTextPointerSize)
            sink.TextPointer(data);
        else
            sink.Undecodable();
        return;
    }
    STExpandedValue value;
    if (!ExpandCdValue(column.type, data, size, m_expanded.data(), &value)) {
        sink.Undecodable();
        return;
    }
    if (symbol != UINT32_MAX) CacheSymbol(plan, symbol, value.pData, value.nSize);
    sink.Value(value.pData, value.nSize);
}

bool CCompressedRowReader::Resolve(uint32_t i, const CPageDictionary* dictionary, const uint8_t** data,
                                   size_t* size) {
    const STCdColumn& c = m_record.GetColumn(i);
    const uint8_t* bytes = c.pData;
    uint32_t n = c.nDescriptor == cd::kEmpty ? 0 : c.nSize;
    if (c.nDescriptor == cd::kSymbol) {
        uint32_t index = 0, used = 0;
        if (!dictionary || !CCompressedRecord::ReadNumber(c.pData, c.nSize, &index, &used) ||
            !dictionary->GetEntry(index, &bytes, &n))
            return false;
    }
    const STCdColumn* prefix = dictionary ? dictionary->GetPrefix(i) : nullptr;
    if (!prefix) {
        *data = bytes;
        *size = n;
        return true;
    }
    // No bytes: the value is the anchor's whole. Else a prefix length, then what follows it.
    if (n == 0) {
        *data = prefix->pData;
        *size = prefix->nSize;
        return true;
    }
    uint32_t shared = 0, used = 0;
    if (!CCompressedRecord::ReadNumber(bytes, n, &shared, &used) || shared > prefix->nSize ||
        shared + (n - used) > kMaxValue)
        return false;
    if (shared == 0) {  // none of the anchor is kept: the bytes that follow are the value
        *data = bytes + used;
        *size = n - used;
        return true;
    }
    std::memcpy(m_resolved, prefix->pData, shared);
    std::memcpy(m_resolved + shared, bytes + used, n - used);
    *data = m_resolved;
    *size = shared + (n - used);
    return true;
}
