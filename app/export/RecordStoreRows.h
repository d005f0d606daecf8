#pragma once
// A table's record store as the writers that keep every value as it is stored (the SQLite
// database and the CSV files) read it. Each row gives one entry per column of the table,
// computed columns included, exactly as the decoder wrote it; nothing is converted.
#include <cstdint>
#include <string>
#include <vector>

#include "export/SavingState.h"
#include "records/LongValueFile.h"

class CSqlDataContainer;
class CSqlTable;

namespace tarnwick {

struct STStoreEntry {
    uint16_t nLengthWord = 0;
    const uint8_t* pPayload = nullptr;  // points into the row's bytes
    uint16_t nCount = 0;

    bool IsNull() const { return nLengthWord == 0; }
    // A present value of no bytes (the empty string), as opposed to NULL.
    bool IsEmptyValue() const;
    // The payload is the location of the value in the table's long-value file.
    bool IsLongValue() const;
};

enum class EStoreOpen { kOpened, kNoRows, kUnreadable };

// kNoRows: the table has no record store file and no decoded row (the decoder creates the
// file with the first row). kUnreadable: the file is missing although rows were decoded, or it
// cannot be opened; *why says which.
EStoreOpen CheckRecordStore(const CSqlTable& table, std::string* why);
// Entries per row: one per column of the table.
size_t StoreColumnCount(const CSqlTable& table);

// The entries of the row that starts at p, and p moved past it; false, p kept, when [p, end)
// does not hold the whole row (the bytes after the last whole row of a file cut short).
bool ReadStoreRow(const uint8_t*& p, const uint8_t* end, std::vector<STStoreEntry>& entries);

// Hands the entries of every whole row of [p, end) to row, until it returns false. A stop ends
// the rows between two of them ("saving was stopped" in *error); *trailing receives the bytes
// after the last whole row.
template <class F>
void ForEachStoreRow(const uint8_t* p, const uint8_t* end, size_t columns, uint64_t* trailing, std::string* error,
                     F row) {
    std::vector<STStoreEntry> entries(columns);
    while (p != end) {
        if (IsSavingStopped()) {
            *error = "saving was stopped";
            return;
        }
        if (!ReadStoreRow(p, end, entries)) {
            *trailing = static_cast<uint64_t>(end - p);
            return;
        }
        if (!row(entries)) return;
    }
}

// What an output says of a table whose record store cannot be read: it leaves the table out
// and writes the others, since one table's loss must not cost the rest.
std::string UnreadableTableNote(const std::string& shownTable, const std::string& why);
// Those notes for every table the outputs write whose record store cannot be read: the output
// folder, which keeps an empty data file for it, names them in its report.
std::vector<std::string> UnreadableTableNotes(const CSqlDataContainer& container);

}  // namespace tarnwick
