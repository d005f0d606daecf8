#include "records/CompressedRowReader.h"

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
void ComplexValue(const CSqlColumn& column, const STCdColumn& c, ICdValueSink& sink) {
    if (IsTextPointerType(column.GetDataType())) {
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

CCompressedRowReader::EResult CCompressedRowReader::Decode(const CSqlTable& table, const uint8_t* rec, size_t room,
                                                           const CPageDictionary* dictionary, bool acceptGhosts,
                                                           ICdValueSink& sink) {
    if (!m_record.Parse(rec, room)) return EResult::kDamaged;
    const uint8_t type = m_record.GetType();
    if (type == cd::kForwarding || type == cd::kIndex || type == cd::kGhostIndex) return EResult::kNotRow;
    if (m_record.IsGhost() && !acceptGhosts) return EResult::kNotRow;
    // A table that lost its column definitions cannot tell its values apart: none is read.
    if (!table.m_pColumnList || !table.m_pColumnList->m_pHead) return EResult::kDamaged;
    for (const CSqlColumn* col = table.m_pColumnList->m_pHead; col; col = col->m_pNext) DecodeColumn(*col, dictionary, sink);
    return EResult::kRow;
}

void CCompressedRowReader::DecodeColumn(const CSqlColumn& column, const CPageDictionary* dictionary,
                                        ICdValueSink& sink) {
    // The record's columns are the rowset's physical ones, in null-bit order; columns added
    // after the row was written lie past its end and are NULL in it.
    // A compressed table has no sparse columns (the server refuses them together).
    const int32_t order = column.GetColOrder();
    if (column.IsSparse() || column.IsColumnSet() || order < 1 || uint32_t(order) > m_record.GetColumnCount()) {
        sink.Null();
        return;
    }
    const uint32_t i = uint32_t(order - 1);
    const STCdColumn& c = m_record.GetColumn(i);
    if (c.nDescriptor == cd::kNull) {
        sink.Null();
        return;
    }
    if (column.GetDataType() == xtype::kBit) {
        // A bit takes its descriptor alone; the byte goes out as the shared bit byte of an
        // uncompressed record would hold it.
        const bool set = c.nDescriptor == cd::kBitTrue || (c.nSize > 0 && c.pData[0] != 0);
        const uint8_t byte = set && column.GetBitPos() < 8 ? uint8_t(1u << column.GetBitPos()) : 0;
        sink.Value(&byte, 1);
        return;
    }
    if (c.bComplex) {
        ComplexValue(column, c, sink);
        return;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!Resolve(i, dictionary, &data, &size)) {
        sink.Undecodable();
        return;
    }
    if (IsTextPointerType(column.GetDataType())) {
        if (size == cd::kTextPointerSize)
            sink.TextPointer(data);
        else
            sink.Undecodable();
        return;
    }
    if (ExpandCdValue(column, data, size, m_expanded))
        sink.Value(m_expanded.data(), m_expanded.size());
    else
        sink.Undecodable();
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
    if (!CCompressedRecord::ReadNumber(bytes, n, &shared, &used) || shared > prefix->nSize) return false;
    m_resolved.assign(prefix->pData, prefix->pData + shared);
    m_resolved.insert(m_resolved.end(), bytes + used, bytes + n);
    *data = m_resolved.data();
    *size = m_resolved.size();
    return true;
}
