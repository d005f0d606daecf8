#pragma once
// Writes a recovery into one SQLite database file: every exported table with its rows, the
// module texts and computed-column definitions in _tarnwick_objects, and the recovery report
// in _tarnwick_report. The file is built under a temporary name beside the asked one and only
// takes the asked name once it is complete, so a failure or a stop leaves nothing behind.
//
// Column types keep every value unchanged: integers and bits INTEGER, floats REAL, money,
// decimals, dates (ISO 8601), uniqueidentifiers, sql_variants and all character types TEXT
// (UTF-8), binary types, timestamps and CLR values BLOB (their bytes). A NOT NULL or the
// primary key of the catalog is declared only while every recovered row satisfies it; the
// first row that does not drops it (the table is rebuilt without it) and the report says so.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSqlDataContainer;

class CSqliteOutput {
public:
    explicit CSqliteOutput(CSqlDataContainer* container);
    // The table of the report's lines.
    static constexpr const char* kReportTable = "_tarnwick_report";

    // The recovery report, asked for once the tables are written so that it counts what they
    // found; one row of _tarnwick_report per line. Without it the table holds only the notes.
    void SetReport(std::function<std::string()> report) { m_report = std::move(report); }

    // False, with the reason in *error, when the database could not be written whole: the
    // folder or the disk refused, a record store could not be read, or the saving was stopped
    // (IsSavingStopped, honoured between rows). An existing file of that name is never
    // replaced.
    bool Write(const std::u16string& path, std::string* error);

    // Large tables' rows are built in parts of this many record store bytes beside the database
    // and copied in (SqliteParts.h); 0 builds none. Tests make parts small.
    void SetPartBytes(uint64_t bytes) { m_nPartBytes = bytes; }

    // What the database keeps otherwise than the catalog has it: tables and columns renamed
    // for SQLite, constraints left out, values SQLite cannot hold. Also in _tarnwick_report.
    const std::vector<std::string>& GetNotes() const { return m_notes; }

private:
    CSqlDataContainer* m_pContainer;
    std::function<std::string()> m_report;
    std::vector<std::string> m_notes;
    uint64_t m_nPartBytes;
};
