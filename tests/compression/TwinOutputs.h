#pragma once
// The compressed tables' tests compare a table with its uncompressed twin (the same rows,
// decoded by the reader of plain records that the real files vouch for): the data file, the CSV
// file and the SQLite table of each must be the same, byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestFiles.h"
#include "catalog/SqlDataContainer.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqliteOutput.h"
#include "platform/TextCodec.h"

namespace twintest {

// Every row of a SQLite table, each value with its storage class.
inline std::string SqliteRows(const std::string& path, const std::string& table) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* rows = nullptr;
    const std::string select = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(raw, select.c_str(), -1, &rows, nullptr), SQLITE_OK) << table;
    std::string all;
    while (rows && sqlite3_step(rows) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(rows); ++c) {
            const char* blob = reinterpret_cast<const char*>(sqlite3_column_blob(rows, c));
            all += std::to_string(sqlite3_column_type(rows, c)) + ":" +
                   std::string(blob ? blob : "", size_t(sqlite3_column_bytes(rows, c))) + "|";
        }
        all += "\n";
    }
    sqlite3_finalize(rows);
    return all;
}

// The three outputs of a recovery, written into a folder.
class COutputs {
public:
    COutputs(CSqlDataContainer* container, const CTempFolder& folder) : m_strDatabase(folder.File("outputs.db")) {
        g_bSavingStopped = false;
        std::u16string out, csv;
        std::string error;
        std::filesystem::create_directory(folder.File("out"));
        std::filesystem::create_directory(folder.File("csv"));
        EXPECT_TRUE(ExportRecovery(container, folder.File16("out"), &out, &error)) << error;
        EXPECT_TRUE(CCsvOutput(container).Write(folder.File16("csv"), &csv, &error)) << error;
        EXPECT_TRUE(CSqliteOutput(container).Write(ferrox::Utf8ToUtf16(m_strDatabase), &error)) << error;
        m_strOut = ferrox::Utf16ToUtf8(out) + "/";
        m_strCsv = ferrox::Utf16ToUtf8(csv) + "/";
    }

    const std::string& GetOutFolder() const { return m_strOut; }

    // The table's outputs are its twin's; the twin's data file holds at least minBytes.
    void ExpectSame(const std::string& twin, const std::string& table, size_t minBytes = 100) const {
        SCOPED_TRACE(table + " beside " + twin);
        const std::string bcp = ReadBytes(m_strOut + twin + ".bcp");
        EXPECT_GT(bcp.size(), minBytes);
        EXPECT_TRUE(bcp == ReadBytes(m_strOut + table + ".bcp"));
        ExpectSameRows(twin, table);
    }

    // The CSV files and SQLite tables alone (a data file may differ where bcp's view differs).
    void ExpectSameRows(const std::string& twin, const std::string& table) const {
        SCOPED_TRACE(table + " beside " + twin);
        EXPECT_TRUE(ReadBytes(m_strCsv + twin + ".csv") == ReadBytes(m_strCsv + table + ".csv"));
        EXPECT_TRUE(SqliteRows(m_strDatabase, twin) == SqliteRows(m_strDatabase, table));
    }

private:
    std::string m_strDatabase, m_strOut, m_strCsv;
};

}  // namespace twintest
