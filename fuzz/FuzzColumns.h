#pragma once
// A table's columns taken from the input, as a damaged catalog could give them: the decoders
// must take any column list, not only the ones a server writes. Layout: a byte of the column
// count (low 5 bits), then six bytes per column (type, length as 16 bits, offset as signed 16
// bits, order). With sparse set, a column whose order byte has bit 7 set is sparse, its order
// the low bits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"

namespace fuzzsupport {

constexpr size_t kColumnBytes = 6;

// The user table the columns at data[*at] describe; null when the input ends inside them.
// *at moves past them.
inline std::unique_ptr<CSqlTable> ReadColumns(const uint8_t* data, size_t size, size_t* at, bool sparse) {
    if (*at >= size) return nullptr;
    const size_t columns = data[(*at)++] & 0x1F;
    if (size - *at < columns * kColumnBytes) return nullptr;
    auto table = std::make_unique<CSqlTable>();
    table->SetObjType(u"U ");
    for (size_t c = 0; c < columns; ++c, *at += kColumnBytes) {
        const uint8_t* p = data + *at;
        auto* column = new CSqlColumn();
        column->SetColName(u"c" + ferrox::Utf8ToUtf16(std::to_string(c)));
        column->SetDataType(p[0]);
        column->SetLength(static_cast<int16_t>(ferrox::LoadU16(p + 1)));
        column->SetXOffset(static_cast<int16_t>(ferrox::LoadU16(p + 3)));
        const bool isSparse = sparse && (p[5] & 0x80);
        column->SetSparse(isSparse);
        column->SetColOrder(static_cast<int16_t>(isSparse ? p[5] & 0x7F : p[5]));
        column->SetColId(static_cast<uint32_t>(c + 1));
        AddTail(table->m_pColumnList, column);
    }
    return table;
}

}  // namespace fuzzsupport
