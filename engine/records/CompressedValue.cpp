#include "records/CompressedValue.h"

#include <cstring>

#include "catalog/SqlColumn.h"
#include "catalog/StorageTypes.h"
#include "platform/ScsuText.h"
#include "records/Vardecimal.h"

namespace ferrox {

namespace {

// Integers and the types a server stores as integers (money, datetime and smalldatetime as
// their little-endian words): the fewest big-endian bytes that hold the value, its sign bit
// flipped, so that they sort as the numbers do.
bool ExpandInteger(const uint8_t* bytes, size_t size, uint32_t width, uint8_t* out) {
    if (width == 0 || width > 8 || size > width) return false;
    uint64_t v = 0;
    if (size > 0) {
        for (size_t i = 0; i < size; ++i) v = (v << 8) | bytes[i];
        const uint32_t bits = uint32_t(8 * size);
        v ^= uint64_t(1) << (bits - 1);
        if (bits < 64 && ((v >> (bits - 1)) & 1)) v |= ~uint64_t(0) << bits;
    }
    for (uint32_t i = 0; i < width; ++i) out[i] = uint8_t(v >> (8 * i));
    return true;
}

// float and real: the bytes of the IEEE value, most significant first, without its low zero
// bytes.
bool ExpandFloat(const uint8_t* bytes, size_t size, uint32_t width, uint8_t* out) {
    if (size > width) return false;
    std::memset(out, 0, width);
    for (size_t i = 0; i < size; ++i) out[width - 1 - i] = bytes[i];
    return true;
}

// char and binary lose their trailing blanks (zeros); the width comes back padded.
bool ExpandPadded(const uint8_t* bytes, size_t size, uint32_t width, uint8_t pad, uint8_t* out) {
    if (size > width) return false;
    if (size) std::memcpy(out, bytes, size);
    std::memset(out + size, pad, width - size);
    return true;
}


// Text of a compressed record into out as UTF-16LE; its length in bytes.
bool ExpandUnicodeInto(const uint8_t* bytes, size_t size, uint8_t* out, size_t* length) {
    thread_local std::u16string text;  // kept between values: a table decodes many
    if (size % 2 == 0) {
        if (size) std::memcpy(out, bytes, size);
        *length = size;
        return true;
    }
    if (!ExpandScsu(bytes, size, text) || 2 * text.size() > kExpandedValueRoom) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = uint8_t(text[i]);
        out[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    *length = 2 * text.size();
    return true;
}

}  // namespace

bool ExpandCdUnicode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
    out.resize(kExpandedValueRoom);
    size_t length = 0;
    if (!ExpandUnicodeInto(bytes, size, out.data(), &length)) return false;
    out.resize(length);
    return true;
}

STValueType ValueTypeOf(const CSqlColumn& column) {
    return {column.GetDataType(), column.GetLength(), column.GetScale()};
}

bool ExpandCdValue(const STValueType& column, const uint8_t* bytes, size_t size, uint8_t* buffer, STExpandedValue* out) {
    using namespace xtype;
    const uint32_t width = column.nLength > 0 ? uint32_t(column.nLength) : 0;
    out->pData = buffer;
    out->nSize = width;
    switch (column.nType) {
    case kTinyInt:
        if (size > 1) return false;
        buffer[0] = size ? bytes[0] : 0;
        out->nSize = 1;
        return true;
    case kSmallInt: case kInt: case kBigInt: case kMoney: case kSmallMoney: case kDateTime: case kSmallDateTime:
    case kTimestamp:
        return ExpandInteger(bytes, size, width, buffer);
    case kReal: case kFloat: return width <= 8 && ExpandFloat(bytes, size, width, buffer);
    case kDecimal: case kNumeric: return width > 0 && ExpandVardecimal(bytes, size, column.nScale, width, buffer);
    case kChar: return width <= kExpandedValueRoom && ExpandPadded(bytes, size, width, ' ', buffer);
    case kBinary: return width <= kExpandedValueRoom && ExpandPadded(bytes, size, width, 0, buffer);
    case kNChar: {
        size_t length = 0;
        if (width > kExpandedValueRoom || width % 2 || !ExpandUnicodeInto(bytes, size, buffer, &length) ||
            length > width)
            return false;
        for (; length < width; length += 2) buffer[length] = ' ', buffer[length + 1] = 0;
        return true;
    }
    case kNVarChar:
        // nvarchar(max) is never SCSU-compressed; its bytes are UTF-16LE as they stand.
        if (column.nLength > 0) return ExpandUnicodeInto(bytes, size, buffer, &out->nSize);
        break;
    case kDate: case kTime: case kDateTime2: case kDateTimeOffset: case kUniqueIdentifier:
        // Kept as they are: no bytes for an all-zero value, else the whole width.
        if (size != 0 && size != width) return false;
        if (size == 0) std::memset(buffer, 0, width);
        if (size == 0) return width <= kExpandedValueRoom;
        break;
    case kText: case kNText: case kImage: return false;  // only ever a text pointer
    default: break;
    }
    out->pData = bytes;
    out->nSize = size;
    return true;
}

}  // namespace ferrox
