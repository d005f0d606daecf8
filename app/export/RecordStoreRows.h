#pragma once
// A table's record store file read row by row, for the writers that keep every value as it is
// stored (the SQLite database and the CSV files). Each row gives one entry per column of the
// table, computed columns included, exactly as the decoder wrote it; nothing is converted.
#include <cstdint>
#include <string>
#include <vector>

#include "records/LongValueFile.h"
#include "util/FileSwift.h"

class CSqlTable;

namespace tarnwick {

struct STStoreEntry {
    uint16_t nLengthWord = 0;
    const uint8_t* pPayload = nullptr;  // valid until the next row is read
    uint16_t nCount = 0;

    bool IsNull() const { return nLengthWord == 0; }
    // A present value of no bytes (the empty string), as opposed to NULL.
    bool IsEmptyValue() const;
    // The payload is the location of the value in the table's long-value file.
    bool IsLongValue() const;
};

class CRecordStoreRows {
public:
    enum class EOpen { kOpened, kNoRows, kUnreadable };

    // kNoRows: the table has no record store file and no decoded row (the decoder creates the
    // file with the first row). kUnreadable: the file is missing although rows were decoded,
    // or it cannot be opened; *why says which.
    EOpen Open(const CSqlTable& table, std::string* why);
    // Reads the next whole row; false at the end of the file.
    bool Next();
    const STStoreEntry& Entry(size_t column) const { return m_entries[column]; }
    size_t GetColumnCount() const { return m_entries.size(); }
    // Bytes after the last whole row: a file cut inside a row. Meaningful once Next is false.
    uint64_t GetTrailingBytes() const { return m_nTrailing; }
    // The table's long values, read through one descriptor for the whole table.
    const CLongValueFile& LongValues() const { return m_longValues; }

private:
    CLongValueFile m_longValues;
    CFileSwift m_file;
    std::vector<STStoreEntry> m_entries;
    // One buffer per column, kept between rows: an entry holds at most 32 767 bytes.
    std::vector<std::vector<uint8_t>> m_payloads;
    uint64_t m_nTrailing = 0;
};

// What an output says of a table whose record store cannot be read: it leaves the table out
// and writes the others, since one table's loss must not cost the rest.
std::string UnreadableTableNote(const std::string& shownTable, const std::string& why);

}  // namespace tarnwick
