#pragma once
// Writes a recovery as CSV files (RFC 4180): one file per exported table inside a new folder
// named as the output folder is ("Recovered NAME TIME", "_1", "_2" ... when taken), each file
// named as the table's data file with .csv for .bcp.
//
// UTF-8 without a byte order mark, a header row of column names, comma separators and CR LF
// after every row. A field holding a comma, a quote, a CR or an LF is quoted, its quotes
// doubled; NULL is an empty unquoted field and an empty string "" (quoted). Numbers, dates
// (ISO 8601) and text are the values of the SQLite output; binary values are hexadecimal.
// Computed columns are left out: rows hold no value for them.
#include <string>
#include <vector>

class CSqlDataContainer;

class CCsvOutput {
public:
    explicit CCsvOutput(CSqlDataContainer* container) : m_pContainer(container) {}

    // Creates the folder inside destination (*folder receives its path) and writes every
    // table. False, with the reason in *error, when the folder cannot be made, a file cannot be
    // written, a record store cannot be read or the saving was stopped (honoured between
    // rows); the files finished until then stay, and no file is left half written (each is
    // written as NAME.csv.part and renamed when complete).
    bool Write(const std::u16string& destination, std::u16string* folder, std::string* error);

    // Rows left out of a table: a record store that ends inside a row.
    const std::vector<std::string>& GetNotes() const { return m_notes; }

private:
    CSqlDataContainer* m_pContainer;
    std::vector<std::string> m_notes;
};
