// Prints a SQLite database as text that two databases share exactly when they hold the same
// schema and the same rows: every schema entry (sorted by name), then every table's rows in
// row id order, each value with its storage class (reals in hexadecimal, so no digit is lost).
// bench/compare_outputs.sh compares two recoveries' databases with it.
//   sqlite_dump DB
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void PrintValue(sqlite3_stmt* row, int i) {
    switch (sqlite3_column_type(row, i)) {
    case SQLITE_NULL: std::fputs("null", stdout); break;
    case SQLITE_INTEGER: std::printf("i:%lld", static_cast<long long>(sqlite3_column_int64(row, i))); break;
    case SQLITE_FLOAT: std::printf("r:%a", sqlite3_column_double(row, i)); break;
    case SQLITE_TEXT: {
        // Printable ASCII as it is, so that a comparison can rename what differs by design
        // (the output folders' times); every other byte escaped.
        const auto* bytes = sqlite3_column_text(row, i);
        const int n = sqlite3_column_bytes(row, i);
        std::fputs("t:", stdout);
        for (int k = 0; k < n; ++k) {
            const unsigned char c = bytes[k];
            if (c >= 0x20 && c < 0x7F && c != '\\' && c != '|') std::fputc(c, stdout);
            else std::printf("\\x%02x", c);
        }
        break;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, i));
        const int n = sqlite3_column_bytes(row, i);
        std::fputs("b:", stdout);
        for (int k = 0; k < n; ++k) std::printf("%02x", bytes[k]);
        break;
    }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DB\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> tables;
    sqlite3_stmt* schema = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name", -1, &schema, nullptr);
    while (sqlite3_step(schema) == SQLITE_ROW) {
        const auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(schema, i);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        std::printf("schema %s %s %s %s\n", text(0).c_str(), text(1).c_str(), text(2).c_str(), text(3).c_str());
        if (text(0) == "table") tables.push_back(text(1));
    }
    sqlite3_finalize(schema);
    int status = 0;
    for (const std::string& table : tables) {
        std::string quoted = "\"";
        for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT rowid, * FROM " + quoted + " ORDER BY rowid").c_str(), -1, &rows,
                               nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "cannot read %s: %s\n", table.c_str(), sqlite3_errmsg(db));
            status = 1;
            continue;
        }
        std::printf("table %s\n", table.c_str());
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(rows); ++i) {
                if (i) std::fputc('|', stdout);
                PrintValue(rows, i);
            }
            std::fputc('\n', stdout);
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return status;
}
