#include "catalog2000/CatalogField.h"

#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"

namespace ferrox {

std::vector<uint8_t> FieldBytes(const STStoreEntry& field) {
    if (field.IsSideFile()) return ReadSideFile(field.SideFilePath());
    return field.payload;
}

std::vector<uint8_t> FieldBinary(const STStoreEntry& field, size_t maxSize) {
    std::vector<uint8_t> bytes = FieldBytes(field);
    if (bytes.size() > maxSize) bytes.clear();
    return bytes;
}

uint32_t FieldPageNumber(const STStoreEntry& field) {
    if (field.IsSideFile()) return 0;
    const std::vector<uint8_t>& bytes = field.payload;
    if (bytes.size() < sizeof(uint32_t) || bytes.size() > page::kPagePointerSize) return 0;
    return LoadU32(bytes.data());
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
