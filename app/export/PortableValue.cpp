#include "export/PortableValue.h"


#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "catalog/SqlColumn.h"
#include "conversion/StorageType.h"
#include "export/RecordStoreRows.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"

namespace tarnwick::portable {

namespace {

using namespace tarnwick::xtype;
using EKind = STValue::EKind;

bool IsIntegerType(uint8_t type) {
    return type == kTinyInt || type == kSmallInt || type == kInt || type == kBigInt || type == kBit;
}

bool IsWideText(uint8_t type) { return type == kNChar || type == kNVarChar || type == kNText; }

bool IsCharacterType(uint8_t type) {
    return type == kChar || type == kVarChar || type == kText || IsWideText(type) || type == kXml;
}

void SetText(STValue& value, std::u16string_view text) {
    value.eKind = EKind::kText;
    value.strText = ferrox::Utf16ToUtf8(text);
}

// A long value whose location can be read; NULL, as in the output folder, when it cannot.
void SetLongValue(STValue& value, const CLongValueFile& longValues, const uint8_t* data, uint16_t count, bool text,
                  uint8_t type, uint32_t codePage) {
    const ferrox::store::STLocation at = CDataConversion::LocationOf(data, count);
    if (!longValues.IsReadable(at)) return;
    value.pLongValues = &longValues;
    value.location = at;
    value.nLongValueSize = longValues.AvailableLength(at);
    value.eKind = text ? EKind::kTextFile : EKind::kBlobFile;
    value.eLongKind = !text ? CDataConversion::ELongValueKind::kHex
                      : IsWideText(type) ? CDataConversion::ELongValueKind::kUtf16
                                         : CDataConversion::ELongValueKind::kAnsi;
    value.nCodePage = codePage;
}

void SetVariant(STValue& value, const uint8_t* data, uint16_t count) {
    std::u16string text = CDataConversion().ConvertVariant(data, count, true);
    const uint8_t base = data[0];
    if (base == kDateTime || base == kSmallDateTime) text = IsoFromExportDateTime(text);
    if (!text.empty()) {
        SetText(value, text);
        return;
    }
    // An empty string or binary inside a variant is a value; an empty number is a damaged one.
    if (base == kChar || base == kVarChar || base == kNChar || base == kNVarChar || base == kBinary ||
        base == kVarBinary)
        SetText(value, u"");
}

}  // namespace

EAffinity AffinityOf(uint8_t type) {
    if (IsIntegerType(type)) return EAffinity::kInteger;
    switch (type) {
    case kFloat: case kReal: return EAffinity::kReal;
    case kMoney: case kSmallMoney: case kDecimal: case kNumeric:
    case kDateTime: case kSmallDateTime: case kDate: case kTime: case kDateTime2: case kDateTimeOffset:
    case kUniqueIdentifier: case kSqlVariant: case kVector:
        return EAffinity::kText;
    default:
        // Binary types, timestamps, CLR values and any type this program does not know keep
        // their bytes.
        return IsCharacterType(type) ? EAffinity::kText : EAffinity::kBlob;
    }
}

const char* DeclaredType(EAffinity affinity) {
    switch (affinity) {
    case EAffinity::kInteger: return "INTEGER";
    case EAffinity::kReal: return "REAL";
    case EAffinity::kText: return "TEXT";
    case EAffinity::kBlob: return "BLOB";
    }
    return "BLOB";
}

std::u16string IsoFromExportDateTime(std::u16string_view text) {
    if (text.size() < 20 || text[2] != u'/' || text[5] != u'/' || text.substr(10, 2) != u"  ") return {};
    std::u16string iso;
    iso.reserve(text.size() - 1);
    iso.append(text.substr(6, 4)).append(u"-").append(text.substr(0, 2)).append(u"-").append(text.substr(3, 2));
    iso.append(u" ").append(text.substr(12));
    return iso;
}

std::string LongValueName(const STValue& value) {
    return "the long value at " + std::to_string(value.location.nOffset) + " in the long-value file " +
           (value.pLongValues ? ferrox::Utf16ToUtf8(value.pLongValues->GetPath()) : std::string());
}

void Convert(const STStoreEntry& entry, const CSqlColumn& column, uint32_t codePage, const CLongValueFile& longValues,
             STValue& value) {
    value.eKind = EKind::kNull;
    value.bUndecoded = false;
    value.strText.clear();
    value.bytes.clear();
    value.pLongValues = nullptr;
    value.nLongValueSize = 0;
    const uint8_t type = column.GetDataType();
    const EAffinity affinity = AffinityOf(type);
    if (entry.nCount == 0) {
        if (!entry.IsEmptyValue() || !CanBeEmpty(type)) return;
        if (affinity == EAffinity::kBlob) {
            value.eKind = EKind::kBlob;
        } else {
            value.eKind = EKind::kText;
        }
        return;
    }
    const uint8_t* data = entry.pPayload;
    uint16_t count = entry.nCount;
    if (entry.IsLongValue()) {
        // Only long character and binary values are streamed; xml is decoded whole.
        if (type == kXml || type == kVector) {
            const std::optional<std::u16string> text = type == kXml ? CDataConversion::DecodeXml(data, count, &longValues)
                                                                    : CDataConversion::DecodeVector(data, count, &longValues);
            if (text) SetText(value, *text);
            else value.bUndecoded = true;
        } else if (affinity == EAffinity::kBlob || (affinity == EAffinity::kText && IsCharacterType(type))) {
            SetLongValue(value, longValues, data, count, affinity == EAffinity::kText, type, codePage);
        }
        return;
    }
    if (type == kBit) {
        value.eKind = EKind::kInteger;
        value.nInteger = column.GetBitPos() < 8 && (data[0] & (1u << column.GetBitPos())) != 0 ? 1 : 0;
        value.strText.assign(1, value.nInteger ? '1' : '0');
        return;
    }
    switch (affinity) {
    case EAffinity::kInteger: {
        value.strText = ferrox::Utf16ToUtf8(CDataConversion().ConvertInteger(data, count));
        const char* end = value.strText.data() + value.strText.size();
        if (!value.strText.empty() && std::from_chars(value.strText.data(), end, value.nInteger).ptr == end)
            value.eKind = EKind::kInteger;
        return;
    }
    case EAffinity::kReal: {
        double real = 0;
        if (type == kFloat && count >= 8) {
            uint64_t bits = 0;
            for (int i = 7; i >= 0; --i) bits = bits << 8 | data[i];
            std::memcpy(&real, &bits, sizeof real);
        } else if (type == kReal && count >= 4) {
            const uint32_t bits = static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16) |
                                  static_cast<uint32_t>(data[3]) << 24;
            float single = 0;
            std::memcpy(&single, &bits, sizeof single);
            real = single;
        } else {
            return;
        }
        // The server stores no infinity or NaN: such bytes are damage, as the export reads them.
        if (!std::isfinite(real)) return;
        value.strText = ferrox::Utf16ToUtf8(CSqlScriptManager::ConvertValue(data, type, count, 0, nullptr));
        // A single widened as it is (0.15f is 0.15000000596046448) finds no row for the value
        // the other outputs write: the double stored is the one nearest that text.
        const char* end = value.strText.data() + value.strText.size();
        if (std::from_chars(value.strText.data(), end, real).ptr != end) return;
        value.eKind = EKind::kReal;
        value.dReal = real;
        return;
    }
    case EAffinity::kText: {
        if (type == kSqlVariant) {
            SetVariant(value, data, count);
            return;
        }
        if (type == kXml || type == kVector) {
            const std::optional<std::u16string> text = type == kXml ? CDataConversion::DecodeXml(data, count, nullptr)
                                                                    : CDataConversion::DecodeVector(data, count, nullptr);
            if (text) SetText(value, *text);
            else value.bUndecoded = true;
            return;
        }
        std::u16string text = CSqlScriptManager::ConvertValue(data, type, count, column.GetScale(), nullptr, codePage);
        if (type == kDateTime || type == kSmallDateTime) text = IsoFromExportDateTime(text);
        // Character values may convert to nothing (a value of NUL bytes): a present empty
        // string. Any other type without text is a damaged value.
        if (!text.empty() || IsCharacterType(type)) SetText(value, text);
        return;
    }
    case EAffinity::kBlob:
        value.eKind = EKind::kBlob;
        value.bytes.assign(data, data + count);
        return;
    }
}

}  // namespace tarnwick::portable
