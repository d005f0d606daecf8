#include "catalog2000/ColumnIdentity2000.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "catalog/SqlTable.h"
#include "catalog/StorageTypes.h"
#include "platform/TextCodec.h"

namespace ferrox {

namespace {

// The magnitude widths of decimal storage, by precision 1-9, 10-19, 20-28 and 29-38.
constexpr size_t kMagnitudeWidths[] = {4, 8, 12, 16};

bool IsMagnitudeWidth(size_t width) {
    return std::find(std::begin(kMagnitudeWidths), std::end(kMagnitudeWidths), width) != std::end(kMagnitudeWidths);
}

uint64_t LoadLittleEndian(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Decimal digits of a magnitude of any width, low byte first: long division by ten, so no
// value is narrowed on the way.
std::u16string MagnitudeText(const uint8_t* bytes, size_t width, bool negative) {
    std::vector<uint8_t> magnitude(bytes, bytes + width);
    std::u16string reversed;
    while (std::any_of(magnitude.begin(), magnitude.end(), [](uint8_t b) { return b != 0; })) {
        uint32_t remainder = 0;
        for (size_t i = magnitude.size(); i-- > 0;) {
            const uint32_t part = (remainder << 8) | magnitude[i];
            magnitude[i] = static_cast<uint8_t>(part / 10);
            remainder = part % 10;
        }
        reversed += static_cast<char16_t>(u'0' + remainder);
    }
    if (reversed.empty()) return u"0";
    if (negative) reversed += u'-';
    return std::u16string(reversed.rbegin(), reversed.rend());
}

std::optional<std::u16string> ReadInteger(const uint8_t* bytes, size_t width) {
    const uint64_t raw = LoadLittleEndian(bytes, width);
    switch (width) {
        case 1: return Ascii(std::to_string(static_cast<uint8_t>(raw)));
        case 2: return Ascii(std::to_string(static_cast<int16_t>(raw)));
        case 4: return Ascii(std::to_string(static_cast<int32_t>(raw)));
        case 8: return Ascii(std::to_string(static_cast<int64_t>(raw)));
        default: return std::nullopt;
    }
}

// A decimal value whose precision, scale and sign start at `at`, its magnitude after them.
// An identity has scale 0; a precision other than the column's says these are other bytes.
std::optional<std::u16string> ReadHeaded(const uint8_t* bytes, size_t width, size_t at, const STIdentityType& type) {
    using namespace identity;
    constexpr size_t kScale = kDecimalScaleOffset - kDecimalPrecisionOffset;
    constexpr size_t kSign = kDecimalSignOffset - kDecimalPrecisionOffset;
    constexpr size_t kMagnitude = kDecimalMagnitudeOffset - kDecimalPrecisionOffset;
    const uint8_t precision = bytes[at];
    if (bytes[at + kSign] > kDecimalPositive || precision == 0 || precision > 38 || bytes[at + kScale] != 0)
        return std::nullopt;
    if (type.nPrecision != 0 && precision != type.nPrecision) return std::nullopt;
    return MagnitudeText(bytes + at + kMagnitude, width - at - kMagnitude, bytes[at + kSign] != kDecimalPositive);
}

// The value's layout is told by its width: 20 (or 8, 12, 16) with the leading byte, 19 (or 7,
// 11, 15) without it, 17 (or 5, 9, 13) as the column itself stores the value.
std::optional<std::u16string> ReadDecimal(const uint8_t* bytes, size_t width, const STIdentityType& type) {
    using namespace identity;
    constexpr size_t kHeader = kDecimalMagnitudeOffset - kDecimalPrecisionOffset;
    if (width > kDecimalMagnitudeOffset && IsMagnitudeWidth(width - kDecimalMagnitudeOffset))
        return ReadHeaded(bytes, width, kDecimalPrecisionOffset, type);
    if (width > kHeader && IsMagnitudeWidth(width - kHeader)) return ReadHeaded(bytes, width, 0, type);
    if (width > 1 && IsMagnitudeWidth(width - 1) && bytes[0] <= kDecimalPositive)
        return MagnitudeText(bytes + 1, width - 1, bytes[0] != kDecimalPositive);
    return std::nullopt;
}

bool IsDecimalType(uint8_t type) { return type == xtype::kDecimal || type == xtype::kNumeric; }

std::optional<std::u16string> ReadValue(const uint8_t* bytes, size_t width, const STIdentityType& type) {
    if (IsDecimalType(type.nType)) return ReadDecimal(bytes, width, type);
    if (width == 1 || width == 2 || width == 4 || width == 8) return ReadInteger(bytes, width);
    return ReadDecimal(bytes, width, type);
}

}  // namespace

STColumnIdentity DecodeIdentity2000(const uint8_t* autoval, size_t length, const STIdentityType& type) {
    using namespace identity;
    STColumnIdentity identity;
    if (!autoval || length == 0) return identity;
    identity.bIsIdentity = autoval[length - 1] != 0 ? 1 : 0;
    if (!identity.bIsIdentity) return identity;

    identity.strSeed = u"1";
    identity.strIncrement = u"1";
    identity.bValuesLost = true;
    if ((length - kFlagSize) % kValueCount != 0 || length < kValueCount + kFlagSize) return identity;
    const size_t width = (length - kFlagSize) / kValueCount;
    const auto increment = ReadValue(autoval + kIncrementIndex * width, width, type);
    const auto seed = ReadValue(autoval + kSeedIndex * width, width, type);
    if (increment && seed) {
        identity.strIncrement = *increment;
        identity.strSeed = *seed;
        identity.bValuesLost = false;
    }
    return identity;
}

void NoteLostIdentity(CSqlTable& table, const CSqlColumn& column) {
    if (!column.GetColumnIdentity().bValuesLost) return;
    table.AddFallback("the seed and increment of the identity column " + Utf16ToUtf8(column.GetColName()) +
                      " could not be read: it is scripted as IDENTITY(1,1)");
}

}  // namespace ferrox
