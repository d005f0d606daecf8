#pragma once
// Reads a database written by the SQLite output back through the sqlite3 library, as its
// users will: values with their storage class, declared column types and constraints.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sqlitetest {

struct STCell {
    int nClass = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    int64_t nInteger = 0;
    double dReal = 0;
    std::string strBytes;  // text (UTF-8) or blob bytes
    bool operator==(const STCell&) const = default;
};

inline STCell Null() { return {}; }
inline STCell Integer(int64_t v) { return {SQLITE_INTEGER, v, 0, {}}; }
inline STCell Real(double v) { return {SQLITE_FLOAT, 0, v, {}}; }
inline STCell Text(std::string v) { return {SQLITE_TEXT, 0, 0, std::move(v)}; }
inline STCell Blob(std::string v) { return {SQLITE_BLOB, 0, 0, std::move(v)}; }

inline void PrintTo(const STCell& cell, std::ostream* out) {
    switch (cell.nClass) {
    case SQLITE_NULL: *out << "NULL"; break;
    case SQLITE_INTEGER: *out << "INTEGER " << cell.nInteger; break;
    case SQLITE_FLOAT: *out << "REAL " << cell.dReal; break;
    case SQLITE_TEXT: *out << "TEXT '" << cell.strBytes << "'"; break;
    default: *out << "BLOB of " << cell.strBytes.size() << " bytes"; break;
    }
}

using Rows = std::vector<std::vector<STCell>>;

class CDatabase {
public:
    explicit CDatabase(const std::string& path) {
        sqlite3* raw = nullptr;
        m_bOpen = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
        m_db.reset(raw);
    }
    bool IsOpen() const { return m_bOpen; }

    // Every row of a query; a failed query is a test failure and gives no rows.
    Rows Query(const std::string& sql, const std::vector<std::string>& parameters = {}) const {
        Rows rows;
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db.get());
            return rows;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        for (size_t i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text(raw, static_cast<int>(i + 1), parameters[i].c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            std::vector<STCell> row;
            for (int c = 0; c < sqlite3_column_count(raw); ++c) {
                STCell cell;
                cell.nClass = sqlite3_column_type(raw, c);
                if (cell.nClass == SQLITE_INTEGER) cell.nInteger = sqlite3_column_int64(raw, c);
                if (cell.nClass == SQLITE_FLOAT) cell.dReal = sqlite3_column_double(raw, c);
                if (cell.nClass == SQLITE_TEXT || cell.nClass == SQLITE_BLOB) {
                    const void* data = cell.nClass == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(raw, c))
                                                                  : sqlite3_column_blob(raw, c);
                    const int size = sqlite3_column_bytes(raw, c);
                    if (data) cell.strBytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
                }
                row.push_back(std::move(cell));
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db.get());
        return rows;
    }

    // The database's user tables, in creation order.
    std::vector<std::string> Tables() const {
        std::vector<std::string> names;
        for (const auto& row : Query("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid"))
            names.push_back(row[0].strBytes);
        return names;
    }

    struct STColumn {
        std::string strName;
        std::string strType;
        bool bNotNull = false;
        int nKey = 0;  // position in the primary key, 0 outside it
    };
    std::vector<STColumn> Columns(const std::string& table) const {
        std::vector<STColumn> columns;
        for (const auto& row : Query("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", {table}))
            columns.push_back({row[0].strBytes, row[1].strBytes, row[2].nInteger != 0, static_cast<int>(row[3].nInteger)});
        return columns;
    }

    static std::string Quote(const std::string& name) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> m_db;
    bool m_bOpen = false;
};

}  // namespace sqlitetest
