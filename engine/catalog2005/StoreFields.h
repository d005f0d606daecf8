#pragma once
// Field values of a system table's record store row, as the catalog builders take them. An
// integer field reads low byte first into a value that starts at 0, so NULL reads as 0; a
// field wider than the value it is read into is skipped rather than truncated. Text and
// binary fields that the decoder moved to a side file are read from it.
#include <cstdint>
#include <string>
#include <vector>

#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"

namespace ferrox::fields {

inline const std::vector<uint8_t>& Payload(const STStoreEntry& entry, std::vector<uint8_t>& side) {
    if (!entry.IsSideFile()) return entry.payload;
    side = ReadSideFile(entry.SideFilePath());
    return side;
}

inline uint64_t UInt(const STStoreEntry& entry) {
    if (entry.IsSideFile() || entry.payload.size() > sizeof(uint64_t)) return 0;
    uint64_t value = 0;
    for (size_t i = entry.payload.size(); i-- > 0;) value = (value << 8) | entry.payload[i];
    return value;
}
inline uint8_t U8(const STStoreEntry& entry) { return entry.payload.size() <= 1 ? uint8_t(UInt(entry)) : 0; }
inline int16_t I16(const STStoreEntry& entry) {
    return entry.payload.size() <= 2 ? static_cast<int16_t>(UInt(entry)) : 0;
}
inline int32_t I32(const STStoreEntry& entry) {
    return entry.payload.size() <= 4 ? static_cast<int32_t>(UInt(entry)) : 0;
}
inline uint32_t U32(const STStoreEntry& entry) { return static_cast<uint32_t>(I32(entry)); }
inline uint64_t U64(const STStoreEntry& entry) { return UInt(entry); }

inline std::vector<uint8_t> Bytes(const STStoreEntry& entry) {
    std::vector<uint8_t> side;
    return Payload(entry, side);
}

// nvarchar and sysname: UTF-16LE.
inline std::u16string Wide(const STStoreEntry& entry) {
    std::vector<uint8_t> side;
    const std::vector<uint8_t>& bytes = Payload(entry, side);
    return Utf16FromBytes(bytes.data(), bytes.size());
}

// char and 8-bit text: widened with the ANSI code page.
inline std::u16string Ansi(const STStoreEntry& entry) {
    std::vector<uint8_t> side;
    const std::vector<uint8_t>& bytes = Payload(entry, side);
    return CAnsiCodePage::Widen(bytes.data(), bytes.size());
}

// The page number in the first four bytes of a 6-byte page pointer; 0 when shorter.
inline uint32_t PagePointer(const STStoreEntry& entry) {
    if (entry.IsSideFile() || entry.payload.size() < 4) return 0;
    return LoadU32(entry.payload.data());
}

}  // namespace ferrox::fields
