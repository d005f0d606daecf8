#include "export/SqliteRows.h"

#include "export/RecordStoreRows.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace {

using portable::STValue;
using EKind = STValue::EKind;

class CRowConverter {
public:
    CRowConverter(const STSqliteShape& shape, const CLongValueFile& longValues, bool streamBlobs, STSqliteChunk& chunk)
        : m_shape(shape), m_longValues(longValues), m_bStreamBlobs(streamBlobs), m_chunk(chunk) {}

    // False when the value could not be read; the cell says so.
    bool Convert(const STStoreEntry& entry, size_t column);

private:
    void Keep(STSqliteCell& cell, EKind kind, std::string_view bytes) {
        cell.eKind = kind;
        cell.nOffset = m_chunk.bytes.size();
        cell.nSize = bytes.size();
        m_chunk.bytes.append(bytes);
    }
    void TooLarge(STSqliteCell& cell, size_t column, uint64_t size) {
        cell.nNote = static_cast<int32_t>(m_chunk.notes.size());
        m_chunk.notes.push_back("table " + m_shape.strShown + ", column " + m_shape.columns[column].strName +
                                ": a value of " + std::to_string(size) +
                                " bytes is larger than SQLite holds and is left NULL");
        cell.eKind = EKind::kNull;
    }
    bool LongText(STSqliteCell& cell, size_t column);
    bool LongBlob(STSqliteCell& cell, size_t column);

    const STSqliteShape& m_shape;
    const CLongValueFile& m_longValues;
    bool m_bStreamBlobs;
    STSqliteChunk& m_chunk;
    STValue m_value;
    std::u16string m_text;
    std::vector<uint8_t> m_piece;
};

bool CRowConverter::LongText(STSqliteCell& cell, size_t column) {
    m_text.clear();
    const bool opened = CDataConversion::StreamLongValue(
        *m_value.pLongValues, m_value.location, m_value.eLongKind,
        [&](std::u16string_view piece) { m_text += piece; }, 1 << 20, m_value.nCodePage);
    if (!opened) return true;
    const std::string text = ferrox::Utf16ToUtf8(m_text);
    if (text.size() > m_shape.nLengthLimit) TooLarge(cell, column, text.size());
    else Keep(cell, EKind::kText, text);
    return true;
}

bool CRowConverter::LongBlob(STSqliteCell& cell, size_t column) {
    if (m_value.nLongValueSize > m_shape.nLengthLimit) {
        TooLarge(cell, column, m_value.nLongValueSize);
        return true;
    }
    // A key column cannot be written through a blob handle: its value is bound whole.
    if (m_bStreamBlobs && !m_shape.columns[column].bInKey) {
        cell.eKind = EKind::kBlobFile;
        cell.nSize = m_value.nLongValueSize;
        cell.location = m_value.location;
        return true;
    }
    cell.eKind = EKind::kBlob;
    cell.nOffset = m_chunk.bytes.size();
    cell.nSize = m_value.nLongValueSize;
    m_chunk.bytes.resize(cell.nOffset + cell.nSize);
    uint64_t done = 0;
    while (done < cell.nSize) {
        const size_t got = m_value.pLongValues->ReadPiece(
            m_value.location, done, reinterpret_cast<uint8_t*>(m_chunk.bytes.data()) + cell.nOffset + done,
            static_cast<size_t>(std::min<uint64_t>(cell.nSize - done, 1u << 20)));
        if (got == 0) break;
        done += got;
    }
    if (done == cell.nSize) return true;
    cell.bFailed = true;
    m_chunk.strError = portable::LongValueName(m_value) + " of table " + m_shape.strShown + " cannot be read";
    return false;
}

bool CRowConverter::Convert(const STStoreEntry& entry, size_t column) {
    const STSqliteColumn& plan = m_shape.columns[column];
    m_chunk.cells.emplace_back();
    STSqliteCell& cell = m_chunk.cells.back();
    portable::Convert(entry, *plan.pColumn, plan.nCodePage, m_longValues, m_value);
    if (m_value.bUndecoded) ++m_chunk.nUndecoded;
    switch (m_value.eKind) {
    case EKind::kNull: return true;
    case EKind::kInteger: cell.eKind = EKind::kInteger; cell.nInteger = m_value.nInteger; return true;
    case EKind::kReal: cell.eKind = EKind::kReal; cell.dReal = m_value.dReal; return true;
    case EKind::kText: Keep(cell, EKind::kText, m_value.strText); return true;
    case EKind::kBlob:
        Keep(cell, EKind::kBlob, {reinterpret_cast<const char*>(m_value.bytes.data()), m_value.bytes.size()});
        return true;
    case EKind::kTextFile: return LongText(cell, column);
    case EKind::kBlobFile: return LongBlob(cell, column);
    }
    return true;
}

}  // namespace

void ConvertSqliteRows(const STSqliteShape& shape, const uint8_t* p, const uint8_t* end,
                       const CLongValueFile& longValues, bool streamBlobs, STSqliteChunk& chunk) {
    chunk.nStoreBytes = static_cast<uint64_t>(end - p);
    CRowConverter converter(shape, longValues, streamBlobs, chunk);
    ForEachStoreRow(p, end, shape.nStoreColumns, &chunk.nTrailing, &chunk.strError,
                    [&](const std::vector<STStoreEntry>& entries) {
                        for (size_t i = 0; i < shape.columns.size(); ++i)
                            if (!converter.Convert(entries[shape.columns[i].nStoreIndex], i)) return false;
                        return true;
                    });
}

}  // namespace tarnwick
