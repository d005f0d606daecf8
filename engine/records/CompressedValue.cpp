#include "records/CompressedValue.h"

#include "catalog/SqlColumn.h"
#include "catalog/StorageTypes.h"
#include "platform/ScsuText.h"
#include "records/Vardecimal.h"

namespace ferrox {

namespace {

// Integers and the types a server stores as integers (money, datetime and smalldatetime as
// their little-endian words): the fewest big-endian bytes that hold the value, its sign bit
// flipped, so that they sort as the numbers do.
bool ExpandInteger(const uint8_t* bytes, size_t size, uint32_t width, std::vector<uint8_t>& out) {
    if (width == 0 || width > 8 || size > width) return false;
    out.assign(width, 0);
    if (size == 0) return true;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | bytes[i];
    const uint32_t bits = uint32_t(8 * size);
    v ^= uint64_t(1) << (bits - 1);
    if (bits < 64 && ((v >> (bits - 1)) & 1)) v |= ~uint64_t(0) << bits;
    for (uint32_t i = 0; i < width; ++i) out[i] = uint8_t(v >> (8 * i));
    return true;
}

// float and real: the bytes of the IEEE value, most significant first, without its low zero
// bytes.
bool ExpandFloat(const uint8_t* bytes, size_t size, uint32_t width, std::vector<uint8_t>& out) {
    if (size > width) return false;
    out.assign(width, 0);
    for (size_t i = 0; i < size; ++i) out[width - 1 - i] = bytes[i];
    return true;
}

// Types kept as they are: no bytes for an all-zero value, else the whole width.
bool ExpandWhole(const uint8_t* bytes, size_t size, uint32_t width, std::vector<uint8_t>& out) {
    if (size != 0 && size != width) return false;
    out.assign(width, 0);
    if (size) out.assign(bytes, bytes + size);
    return true;
}

// char and binary lose their trailing blanks (zeros); the width comes back padded.
bool ExpandPadded(const uint8_t* bytes, size_t size, uint32_t width, uint8_t pad, std::vector<uint8_t>& out) {
    if (size > width) return false;
    out.assign(bytes, bytes + size);
    out.resize(width, pad);
    return true;
}

bool ExpandNChar(const uint8_t* bytes, size_t size, uint32_t width, std::vector<uint8_t>& out) {
    if (!ExpandCdUnicode(bytes, size, out) || out.size() > width || width % 2) return false;
    while (out.size() < width) out.push_back(out.size() % 2 == 0 ? uint8_t(' ') : uint8_t(0));
    return true;
}

uint32_t Width(const CSqlColumn& column) { return column.GetLength() > 0 ? uint32_t(column.GetLength()) : 0; }

}  // namespace

bool ExpandCdUnicode(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
    if (size % 2 == 0) {
        out.assign(bytes, bytes + size);
        return true;
    }
    const auto text = ExpandScsu(bytes, size);
    if (!text) return false;
    out.resize(text->size() * 2);
    for (size_t i = 0; i < text->size(); ++i) {
        out[2 * i] = uint8_t((*text)[i]);
        out[2 * i + 1] = uint8_t((*text)[i] >> 8);
    }
    return true;
}

bool ExpandCdValue(const CSqlColumn& column, const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
    using namespace xtype;
    const uint32_t width = Width(column);
    switch (column.GetDataType()) {
    case kTinyInt: return ExpandWhole(bytes, size, 1, out);
    case kSmallInt: case kInt: case kBigInt: case kMoney: case kSmallMoney: case kDateTime: case kSmallDateTime:
    case kTimestamp:
        return ExpandInteger(bytes, size, width, out);
    case kReal: case kFloat: return ExpandFloat(bytes, size, width, out);
    case kDecimal: case kNumeric:
        out.resize(width);
        return width > 0 && ExpandVardecimal(bytes, size, column.GetScale(), width, out.data());
    case kChar: return ExpandPadded(bytes, size, width, ' ', out);
    case kBinary: return ExpandPadded(bytes, size, width, 0, out);
    case kNChar: return ExpandNChar(bytes, size, width, out);
    // nvarchar(max) is never SCSU-compressed; its bytes are UTF-16LE as they stand.
    case kNVarChar: return column.GetLength() < 0 ? (out.assign(bytes, bytes + size), true)
                                                  : ExpandCdUnicode(bytes, size, out);
    case kDate: case kTime: case kDateTime2: case kDateTimeOffset: case kUniqueIdentifier:
        return ExpandWhole(bytes, size, width, out);
    case kText: case kNText: case kImage: return false;  // only ever a text pointer
    default:
        out.assign(bytes, bytes + size);
        return true;
    }
}

}  // namespace ferrox
