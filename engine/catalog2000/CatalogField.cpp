#include "catalog2000/CatalogField.h"

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"

namespace ferrox {

std::vector<uint8_t> FieldBytes(const STStoreEntry& field) {
    if (!field.IsLongValue()) return field.payload;
    std::vector<uint8_t> bytes;
    field.ReadLongValue(bytes);
    return bytes;
}

std::vector<uint8_t> FieldBinary(const STStoreEntry& field, size_t maxSize) {
    std::vector<uint8_t> bytes = FieldBytes(field);
    if (bytes.size() > maxSize) bytes.clear();
    return bytes;
}

ferrox::STPageId FieldPageId(const STStoreEntry& field) {
    if (field.IsLongValue()) return {};
    const std::vector<uint8_t>& bytes = field.payload;
    if (bytes.size() < sizeof(uint32_t) || bytes.size() > page::kPagePointerSize) return {};
    if (bytes.size() < page::kPagePointerSize) return STPageId::Primary(LoadU32(bytes.data()));
    return LoadPageId(bytes.data());
}

std::optional<int64_t> VariantInteger(const std::vector<uint8_t>& variant) {
    constexpr size_t kHeader = 2;
    if (variant.size() < kHeader) return std::nullopt;
    size_t width = 0;
    switch (variant[0]) {
    case 48: width = 1; break;   // tinyint
    case 52: width = 2; break;   // smallint
    case 56: width = 4; break;   // int
    case 127: width = 8; break;  // bigint
    default: return std::nullopt;
    }
    if (variant.size() < kHeader + width) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(variant[kHeader + i]) << (8 * i);
    // Sign-extend the narrower signed types; tinyint is unsigned.
    if (width > 1 && width < 8 && (value >> (8 * width - 1)) != 0) value |= ~uint64_t{0} << (8 * width);
    return static_cast<int64_t>(value);
}

std::u16string FieldWideText(const STStoreEntry& field) {
    const std::vector<uint8_t> bytes = FieldBytes(field);
    return Utf16FromBytes(bytes.data(), bytes.size());
}

std::u16string FieldAnsiText(const STStoreEntry& field) {
    const std::vector<uint8_t> bytes = FieldBytes(field);
    return CAnsiCodePage::Widen(bytes.data(), bytes.size());
}

CCatalogRows::ERead CCatalogRows::Next() {
    if (IsStopRequested()) return ERead::kStopped;
    return m_reader.ReadRow(m_nFieldCount, m_row) ? ERead::kRow : ERead::kEnd;
}

}  // namespace ferrox
