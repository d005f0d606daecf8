#pragma once
// How the catalog builders read the fields of a system table's record store rows back. A
// field that is longer than the variable it is read into cannot be one of the layout's
// values: it is skipped (reads as 0 or empty), so no damaged length ever reads or writes
// past a buffer. A present but empty value reads like NULL: 0, empty text, no bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/PageId.h"
#include "records/RecordStore.h"

namespace ferrox {

// An integer field read into a variable of T's width that starts at 0, low byte first; a
// shorter field fills the low bytes only. NULL, long values and overlong fields give 0.
template <class T>
T FieldInt(const STStoreEntry& field) {
    if (field.IsLongValue() || field.payload.size() > sizeof(T)) return T{0};
    uint64_t value = 0;
    for (size_t i = 0; i < field.payload.size(); ++i)
        value |= static_cast<uint64_t>(field.payload[i]) << (8 * i);
    return static_cast<T>(value);
}

// The value's bytes: the payload, or the whole long value it locates (empty when its location
// cannot be read).
std::vector<uint8_t> FieldBytes(const STStoreEntry& field);

// Bytes of a binary field of at most maxSize bytes; an overlong field gives nothing.
std::vector<uint8_t> FieldBinary(const STStoreEntry& field, size_t maxSize);

// The page a 6-byte page pointer field names (page number, then file number); null when the
// field is too short to hold the page number or longer than a pointer. A field cut short of
// its file number names a page of the primary file.
ferrox::STPageId FieldPageId(const STStoreEntry& field);

// The integer a sql_variant value holds (base type byte, version byte, then the value); empty
// for a variant of any other type or one cut short.
std::optional<int64_t> VariantInteger(const std::vector<uint8_t>& variant);

// UTF-16LE text (nvarchar, sysname).
std::u16string FieldWideText(const STStoreEntry& field);
// 8-bit text (char, varchar), widened with the ANSI code page.
std::u16string FieldAnsiText(const STStoreEntry& field);

// A system table's record store file read back row by row, one field per layout column. The
// stop flag is tested before every row; a row cut short by the end of the file is dropped,
// since a stopped decode can leave the file ending inside a row.
class CCatalogRows {
public:
    enum class ERead { kRow, kEnd, kStopped };

    explicit CCatalogRows(size_t fieldCount) : m_nFieldCount(fieldCount) {}
    bool Open(const std::u16string& path) { return m_reader.Open(path); }
    ERead Next();
    const STStoreEntry& operator[](size_t i) const { return m_row[i]; }

private:
    size_t m_nFieldCount;
    CRecordStoreReader m_reader;
    std::vector<STStoreEntry> m_row;
};

}  // namespace ferrox
