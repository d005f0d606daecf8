#include "salvage/RebuiltColumns2008.h"

#include <algorithm>
#include <memory>
#include <string>

#include "catalog/StorageTypes.h"
#include "catalog2005/BuilderSupport.h"
#include "platform/TextCodec.h"

namespace ferrox::sys2008 {

namespace {

// The low byte of the type info is the system type id. Fixed-length types keep nothing else:
// their length, precision and scale are the type's own (so every fixed type of the real files
// has it, timestamp included; smalldatetime and smallmoney follow the same rule).
struct STFixedType {
    uint8_t nType;
    int16_t nLength;
    uint8_t nPrecision;
    uint8_t nScale;
};
constexpr STFixedType kFixedTypes[] = {
    {36, 16, 0, 0},  // uniqueidentifier
    {40, 3, 10, 0},  // date
    {48, 1, 3, 0},   // tinyint
    {52, 2, 5, 0},   // smallint
    {56, 4, 10, 0},  // int
    {59, 4, 24, 0},  // real
    {60, 8, 19, 4},  // money
    {61, 8, 23, 3},  // datetime
    {62, 8, 53, 0},  // float
    {104, 1, 1, 0},  // bit
    {127, 8, 19, 0},  // bigint
    {58, 4, 16, 0},   // smalldatetime
    {122, 4, 10, 4},  // smallmoney
    {189, 8, 0, 0},   // timestamp
    {98, 8016, 0, 0},  // sql_variant
    {241, -1, 0, 0},  // xml
};

// Types whose maximum length follows in the next two bytes; 0 there is (max).
constexpr uint8_t kSizedTypes[] = {165, 167, 173, 175, 231, 239};  // varbinary varchar binary char nvarchar nchar
// image and ntext: the next byte is the 16 bytes of the text pointer.
constexpr uint8_t kPointerTypes[] = {34, 99};
constexpr uint8_t kTextType = 35;
constexpr uint8_t kDecimal = 106;  // precision and scale in the next two bytes (numeric too)
// datetime2 and datetimeoffset: the scale (fractional digits) in the next byte, as the real
// files hold them. time, not seen there, is not taken.
constexpr uint8_t kScaledTimeTypes[] = {xtype::kDateTime2, xtype::kDateTimeOffset};
constexpr uint8_t kMaxTimeScale = 7;

bool IsDecimalType(uint8_t type) { return type == kDecimal || type == xtype::kNumeric; }

// The bytes and precision a value of the scaled type takes: the time part grows with the
// scale, datetime2 adds a 3-byte date and datetimeoffset a date and a 2-byte offset.
STTypeInfo ScaledTimeType(uint8_t type, uint8_t scale) {
    const int16_t timeBytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
    const uint8_t digits = static_cast<uint8_t>(19 + scale + (scale > 0 ? 1 : 0));  // of datetime2
    if (type == xtype::kDateTime2) return {type, int16_t(timeBytes + 3), digits, scale};
    return {type, int16_t(timeBytes + 5), uint8_t(digits + 7), scale};
}

int16_t DecimalLength(uint8_t precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

template <size_t N>
bool IsOneOf(uint8_t type, const uint8_t (&types)[N]) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// A type the rebuild takes, with a length that type can have.
bool IsKnownType(const STTypeInfo& type) {
    for (const STFixedType& fixed : kFixedTypes)
        if (fixed.nType == type.nType) return fixed.nLength == type.nLength;
    if (IsOneOf(type.nType, kSizedTypes)) return type.nLength == -1 || (type.nLength > 0 && type.nLength <= 8000);
    // text as a 2005 file's syshobtcolumns rows type it (its type info in sysrscols is not
    // seen in the real files, so DecodeTypeInfo does not take it).
    if (IsOneOf(type.nType, kPointerTypes) || type.nType == kTextType) return type.nLength == 16;
    if (IsDecimalType(type.nType))
        return type.nPrecision >= 1 && type.nPrecision <= 38 && type.nScale <= type.nPrecision;
    if (IsOneOf(type.nType, kScaledTimeTypes))
        return type.nScale <= kMaxTimeScale && ScaledTimeType(type.nType, type.nScale).nLength == type.nLength;
    return false;
}

}  // namespace

bool DecodeTypeInfo(uint32_t typeInfo, STTypeInfo& out) {
    const auto type = static_cast<uint8_t>(typeInfo & 0xFF);
    const auto byte1 = static_cast<uint8_t>((typeInfo >> 8) & 0xFF);
    const auto byte2 = static_cast<uint8_t>((typeInfo >> 16) & 0xFF);
    out = STTypeInfo{type, 0, 0, 0};
    for (const STFixedType& fixed : kFixedTypes) {
        if (fixed.nType != type) continue;
        if ((typeInfo >> 8) != 0) return false;
        out = STTypeInfo{type, fixed.nLength, fixed.nPrecision, fixed.nScale};
        return true;
    }
    if (IsOneOf(type, kSizedTypes)) {
        if ((typeInfo >> 24) != 0) return false;
        const auto length = static_cast<uint16_t>((typeInfo >> 8) & 0xFFFF);
        const bool maxAllowed = type == 165 || type == 167 || type == 231;
        if (length == 0 && !maxAllowed) return false;
        if (length > 8000) return false;
        out.nLength = length == 0 ? int16_t(-1) : static_cast<int16_t>(length);
        return true;
    }
    if (IsOneOf(type, kPointerTypes)) {
        if (byte1 != 16 || (typeInfo >> 16) != 0) return false;
        out.nLength = 16;
        return true;
    }
    if (IsDecimalType(type)) {
        if (byte1 < 1 || byte1 > 38 || byte2 > byte1 || (typeInfo >> 24) != 0) return false;
        out = STTypeInfo{type, DecimalLength(byte1), byte1, byte2};
        return true;
    }
    if (IsOneOf(type, kScaledTimeTypes)) {
        if (byte1 > kMaxTimeScale || (typeInfo >> 16) != 0) return false;
        out = ScaledTimeType(type, byte1);
        return true;
    }
    return false;
}

int16_t FixedBytesOfTypeInfo(uint32_t typeInfo) {
    STTypeInfo type;
    if (DecodeTypeInfo(typeInfo, type)) return type.nLength > 0 ? type.nLength : int16_t(-1);
    return -1;
}

bool RebuildColumns(CSqlTable* table, std::vector<STRowsetColumn> rows) {
    if (!table || !table->m_pColumnList || table->m_pColumnList->m_pHead) return false;
    return AddLostColumns(table, std::move(rows));
}

bool AddLostColumns(CSqlTable* table, std::vector<STRowsetColumn> rows) {
    if (!table || !table->m_pColumnList || rows.empty()) return false;
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.nColId < b.nColId; });
    std::vector<STTypeInfo> types(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].bTyped && !IsKnownType(rows[i].type)) return false;
        if (rows[i].bTyped)
            types[i] = rows[i].type;
        else if (!DecodeTypeInfo(rows[i].nTypeInfo, types[i]))
            return false;
        if (rows[i].nColId == 0 || (i > 0 && rows[i].nColId == rows[i - 1].nColId)) return false;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        auto column = std::make_unique<CSqlColumn>();
        column->SetColName(Utf8ToUtf16("Column" + std::to_string(rows[i].nColId)));
        column->SetColObjId(table->GetId());
        column->SetDataType(types[i].nType);
        column->SetUserDataType(types[i].nType);
        column->SetLength(types[i].nLength);
        column->SetPrecision(types[i].nPrecision);
        column->SetScale(types[i].nScale);
        column->SetColId(rows[i].nColId);
        column->SetCollationId(types[i].nCollationId);
        column->SetTypeState(0);  // nullable: whether it was NOT NULL is lost with its definition
        builders::SetPhysicalColumn(column.get(), rows[i].nPhysicalId);
        builders::SetLeafPlacement(column.get(), rows[i].nOffset, rows[i].nBitPos, rows[i].nNullBit);
        builders::NoteVarDecimal(table, column.get());
        AddTail(table->m_pColumnList, column.release());
    }
    table->SortColumnsById();
    return true;
}

}  // namespace ferrox::sys2008
