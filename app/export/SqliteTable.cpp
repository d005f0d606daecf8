#include "export/SqliteTable.h"

#include <sys/stat.h>

#include <algorithm>

#include "catalog/SqlTable.h"
#include "export/RowChunks.h"
#include "export/SaveMeter.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace {

using portable::STValue;
using EKind = STValue::EKind;

struct CloseBlob {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using UniqueBlob = std::unique_ptr<sqlite3_blob, CloseBlob>;

std::string InsertText(const STSqliteTablePlan& table, size_t rows) {
    std::string row = "(";
    for (size_t i = 0; i < table.columns.size(); ++i) row += (i ? ", ?" : "?");
    row += ")";
    std::string sql = "INSERT INTO " + SqliteQuote(table.strName) + " VALUES " + row;
    for (size_t r = 1; r < rows; ++r) sql += ", " + row;
    return sql;
}

// Rows inserted by one statement: a statement's cost is shared by them, and more gain little.
constexpr size_t kGroupRows = 128;

}  // namespace

std::string SqliteQuote(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string CreateTableText(const STSqliteTablePlan& table, const std::string& name) {
    std::string sql = "CREATE TABLE " + SqliteQuote(name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const STSqliteColumnPlan& column = table.columns[i];
        if (i) sql += ", ";
        sql += SqliteQuote(column.strName) + " " + portable::DeclaredType(column.eAffinity);
        if (column.bNotNull) sql += " NOT NULL";
    }
    if (!table.primaryKey.empty()) {
        sql += ", PRIMARY KEY (";
        for (size_t k = 0; k < table.primaryKey.size(); ++k)
            sql += (k ? ", " : "") + SqliteQuote(table.columns[table.primaryKey[k]].strName);
        sql += ")";
    }
    return sql + ")";
}

bool SqliteExec(sqlite3* db, const std::string& sql, std::string* why) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    *why = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

UniqueSqliteDatabase OpenSqliteForBuilding(const std::string& path, int64_t cacheKib, std::string* why) {
    sqlite3* raw = nullptr;
    // Only one thread uses a connection: no lock is taken around each bind and step.
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    UniqueSqliteDatabase db(raw);
    if (rc != SQLITE_OK) {
        *why = db ? sqlite3_errmsg(db.get()) : "out of memory";
        return nullptr;
    }
    if (!SqliteExec(db.get(), "PRAGMA page_size = 65536", why) || !SqliteExec(db.get(), "PRAGMA journal_mode = OFF", why) ||
        !SqliteExec(db.get(), "PRAGMA synchronous = OFF", why) ||
        !SqliteExec(db.get(), "PRAGMA locking_mode = EXCLUSIVE", why) ||
        !SqliteExec(db.get(), "PRAGMA cache_size = -" + std::to_string(cacheKib), why))
        return nullptr;
    return db;
}

CSqliteInserter::CSqliteInserter(sqlite3* db, STSqliteTablePlan& table, const STSqliteShape& shape,
                                 std::vector<std::string>& notes, bool strict, std::function<std::string()> uniqueName,
                                 CFileGrowth* growth)
    : m_pDb(db),
      m_table(table),
      m_shape(shape),
      m_notes(notes),
      m_bStrict(strict),
      m_uniqueName(std::move(uniqueName)),
      m_pGrowth(growth) {}

uint64_t CFileGrowth::Take() {
    struct stat st {};
    if (::stat(m_strPath.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) <= m_nSize) return 0;
    const uint64_t grown = static_cast<uint64_t>(st.st_size) - m_nSize;
    m_nSize = static_cast<uint64_t>(st.st_size);
    return grown;
}

bool CSqliteInserter::Fail(const std::string& why) {
    if (m_strError.empty()) m_strError = why;
    return false;
}

bool CSqliteInserter::FailSqlite(const std::string& what) { return Fail(what + ": " + sqlite3_errmsg(m_pDb)); }

bool CSqliteInserter::Abandon() {
    m_bAbandoned = true;
    return false;
}

bool CSqliteInserter::PrepareStatement(const std::string& sql, UniqueSqliteStatement& statement) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(m_pDb, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    statement.reset(raw);
    return rc == SQLITE_OK || FailSqlite("cannot prepare a statement");
}

bool CSqliteInserter::Prepare() {
    m_group.reset();
    if (!PrepareStatement(InsertText(m_table, 1), m_one)) return false;
    const size_t variables = static_cast<size_t>(sqlite3_limit(m_pDb, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    m_nGroupRows = std::min(kGroupRows, variables / std::max<size_t>(m_table.columns.size(), 1));
    if (m_nGroupRows < 2) return true;
    return PrepareStatement(InsertText(m_table, m_nGroupRows), m_group);
}

void CSqliteInserter::Close() {
    m_one.reset();
    m_group.reset();
}

void CSqliteInserter::TakeLargestKey(int64_t key) {
    if (!m_bAnyKey || key > m_nLargestKey) m_nLargestKey = key;
    if (!m_bAnyKey) m_nFirstKey = key;
    m_bAnyKey = true;
}

// SQLite cannot drop a constraint from a table: the rows so far move to a table made without it.
bool CSqliteInserter::Rebuild() {
    m_one.reset();
    m_group.reset();
    const std::string temporary = m_uniqueName();
    std::string why;
    if (!SqliteExec(m_pDb, CreateTableText(m_table, temporary), &why) ||
        !SqliteExec(m_pDb, "INSERT INTO " + SqliteQuote(temporary) + " SELECT * FROM " + SqliteQuote(m_table.strName), &why) ||
        !SqliteExec(m_pDb, "DROP TABLE " + SqliteQuote(m_table.strName), &why) ||
        !SqliteExec(m_pDb, "ALTER TABLE " + SqliteQuote(temporary) + " RENAME TO " + SqliteQuote(m_table.strName), &why))
        return Fail(why);
    return Prepare();
}

bool CSqliteInserter::BindRow(sqlite3_stmt* insert, const STSqliteCell* row, int first) {
    for (size_t i = 0; i < m_table.columns.size(); ++i) {
        const STSqliteCell& cell = row[i];
        const int slot = first + static_cast<int>(i);
        int rc = SQLITE_OK;
        switch (cell.eKind) {
        case EKind::kNull: rc = sqlite3_bind_null(insert, slot); break;
        case EKind::kInteger: rc = sqlite3_bind_int64(insert, slot, cell.nInteger); break;
        case EKind::kReal: rc = sqlite3_bind_double(insert, slot, cell.dReal); break;
        case EKind::kText: case EKind::kTextFile: {
            const std::string_view text = m_pChunk->Bytes(cell);
            rc = sqlite3_bind_text64(insert, slot, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case EKind::kBlob: {
            // A null pointer would bind NULL: an empty value is a zero-length blob.
            const std::string_view bytes = m_pChunk->Bytes(cell);
            rc = bytes.empty() ? sqlite3_bind_zeroblob(insert, slot, 0)
                               : sqlite3_bind_blob64(insert, slot, bytes.data(), bytes.size(), SQLITE_STATIC);
            break;
        }
        case EKind::kBlobFile: rc = sqlite3_bind_zeroblob64(insert, slot, cell.nSize); break;
        }
        if (rc != SQLITE_OK) return FailSqlite("cannot bind a value of table " + m_shape.strShown);
    }
    return true;
}

// Long binary values go in by pieces through a blob handle, never whole in memory.
bool CSqliteInserter::WriteBlobFiles(const STSqliteCell* row) {
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(m_pDb);
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < m_table.columns.size(); ++i) {
        const STSqliteCell& cell = row[i];
        if (cell.eKind != EKind::kBlobFile || cell.nSize == 0) continue;
        sqlite3_blob* raw = nullptr;
        const int rc = sqlite3_blob_open(m_pDb, "main", m_table.strName.c_str(), m_table.columns[i].strName.c_str(),
                                         rowid, 1, &raw);
        UniqueBlob blob(raw);
        if (rc != SQLITE_OK) return FailSqlite("cannot write a long value of table " + m_shape.strShown);
        buffer.resize(1 << 20);
        uint64_t done = 0;
        while (done < cell.nSize) {
            const size_t got = m_longValues.ReadPiece(cell.location, done, buffer.data(), buffer.size());
            if (got == 0) break;
            const uint64_t use = std::min<uint64_t>(got, cell.nSize - done);
            if (sqlite3_blob_write(blob.get(), buffer.data(), static_cast<int>(use), static_cast<int>(done)) !=
                SQLITE_OK)
                return FailSqlite("cannot write a long value of table " + m_shape.strShown);
            done += use;
        }
        if (done != cell.nSize) {
            STValue value;
            value.pLongValues = &m_longValues;
            value.location = cell.location;
            return Fail(portable::LongValueName(value) + " of table " + m_shape.strShown + " cannot be read");
        }
    }
    return true;
}

// The notes and constraints of one row, in the order of its columns; *rebuild when a
// constraint is dropped. False when a value could not be read.
bool CSqliteInserter::TakeRow(const STSqliteCell* row, bool* rebuild) {
    const size_t columns = m_table.columns.size();
    for (size_t i = 0; i < columns && row + i < m_pChunk->cells.data() + m_pChunk->cells.size(); ++i) {
        const STSqliteCell& cell = row[i];
        if (cell.nNote >= 0) Note(m_pChunk->notes[static_cast<size_t>(cell.nNote)]);
        if (cell.bFailed) return Fail(m_pChunk->strError);
        if (cell.eKind != EKind::kNull) continue;
        STSqliteColumnPlan& column = m_table.columns[i];
        const bool breaksKey = column.bInKey && !m_table.primaryKey.empty();
        if ((column.bNotNull || breaksKey) && m_bStrict) return Abandon();
        if (column.bNotNull) {
            column.bNotNull = false;
            *rebuild = true;
            Note("table " + m_shape.strShown + ", column " + column.strName +
                 ": NOT NULL is left out: a recovered row holds NULL there");
        }
        if (breaksKey) {
            m_table.primaryKey.clear();
            *rebuild = true;
            Note("table " + m_shape.strShown + ": primary key " + ferrox::Utf16ToUtf8(m_table.strPrimaryKeyName) +
                 " is left out: a recovered row holds NULL in its column " + column.strName);
        }
    }
    return true;
}

// A row may wait for a group when nothing in it can fail: no value goes through a blob handle
// (that needs its own row id), and it repeats no key, which a key of one integer column larger
// than every one before guarantees.
bool CSqliteInserter::Groupable(const STSqliteCell* row) const {
    if (m_nGroupRows < 2) return false;
    for (size_t i = 0; i < m_table.columns.size(); ++i)
        if (row[i].eKind == EKind::kBlobFile) return false;
    const std::vector<size_t>& key = m_table.primaryKey;
    if (key.empty()) return true;
    if (key.size() != 1) return false;
    const STSqliteCell& cell = row[key[0]];
    return cell.eKind == EKind::kInteger && (!m_bAnyKey || cell.nInteger > m_nLargestKey);
}

void CSqliteInserter::NoteKey(const STSqliteCell* row) {
    const std::vector<size_t>& key = m_table.primaryKey;
    if (key.size() != 1 || row[key[0]].eKind != EKind::kInteger) return;
    TakeLargestKey(row[key[0]].nInteger);
}

// The rows waiting, by groups, and by one statement each for the rest.
bool CSqliteInserter::InsertWaiting() {
    size_t next = 0;
    while (m_group && m_waiting.size() - next >= m_nGroupRows) {
        const int columns = static_cast<int>(m_table.columns.size());
        for (size_t r = 0; r < m_nGroupRows; ++r)
            if (!BindRow(m_group.get(), m_waiting[next + r], 1 + static_cast<int>(r) * columns)) return false;
        if (sqlite3_step(m_group.get()) != SQLITE_DONE)
            return FailSqlite("cannot write a row of table " + m_shape.strShown);
        sqlite3_reset(m_group.get());
        next += m_nGroupRows;
    }
    for (; next < m_waiting.size(); ++next)
        if (!InsertOne(m_waiting[next])) return false;
    m_waiting.clear();
    return true;
}

bool CSqliteInserter::InsertOne(const STSqliteCell* row) {
    if (!BindRow(m_one.get(), row, 1)) return false;
    int rc = sqlite3_step(m_one.get());
    if (rc == SQLITE_CONSTRAINT && !m_table.primaryKey.empty()) {
        const int extended = sqlite3_extended_errcode(m_pDb);
        if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
            if (m_bStrict) return Abandon();
            m_table.primaryKey.clear();
            Note("table " + m_shape.strShown + ": primary key " + ferrox::Utf16ToUtf8(m_table.strPrimaryKeyName) +
                 " is left out: recovered rows repeat a key");
            if (!Rebuild() || !BindRow(m_one.get(), row, 1)) return false;
            rc = sqlite3_step(m_one.get());
        }
    }
    if (rc != SQLITE_DONE) return FailSqlite("cannot write a row of table " + m_shape.strShown);
    NoteKey(row);
    if (!WriteBlobFiles(row)) return false;
    sqlite3_reset(m_one.get());
    return true;
}

bool CSqliteInserter::InsertChunk(const STSqliteChunk& chunk) {
    if (m_pCancel && m_pCancel->load(std::memory_order_relaxed)) return Abandon();
    m_pChunk = &chunk;
    m_nUndecoded += chunk.nUndecoded;
    m_nTrailing += chunk.nTrailing;
    const size_t columns = m_table.columns.size();
    const size_t rows = chunk.RowCount(columns);
    const std::vector<size_t>& key = m_table.primaryKey;
    for (size_t r = 0; r < rows; ++r) {
        if (IsSavingStopped()) return Fail("saving was stopped");
        const STSqliteCell* row = chunk.cells.data() + r * columns;
        bool rebuild = false;
        if (!TakeRow(row, &rebuild)) return false;
        // A part's rows stand for rows inserted one by one only while its keys keep rising.
        if (m_bStrict && key.size() == 1 &&
            (row[key[0]].eKind != EKind::kInteger || (m_bAnyKey && row[key[0]].nInteger <= m_nLargestKey)))
            return Abandon();
        // The rows before a rebuild go in first, under the constraints they were checked by.
        if (rebuild && (!InsertWaiting() || !Rebuild())) return false;
        if (Groupable(row)) {
            m_waiting.push_back(row);
            NoteKey(row);
            if (m_waiting.size() == m_nGroupRows && !InsertWaiting()) return false;
        } else if (!InsertWaiting() || !InsertOne(row)) {
            return false;
        }
    }
    // The chunk's bytes are bound without a copy: its rows go in before it is let go.
    if (!InsertWaiting()) return false;
    if (!chunk.strError.empty()) return Fail(chunk.strError);
    g_saveMeter.Add(chunk.nStoreBytes, rows, m_pGrowth ? m_pGrowth->Take() : 0);
    return true;
}

bool CSqliteInserter::InsertRows(const std::u16string& recordStore, uint64_t begin, uint64_t end, CWorkerPool* pool,
                                 int* readError) {
    m_longValues.SetRecordStore(recordStore);
    CRowChunks chunks(recordStore, m_shape.nStoreColumns, begin, end);
    *readError = chunks.GetError();
    if (!chunks.IsOpen()) return false;
    const STSqliteShape& shape = m_shape;
    auto makeJob = [&](const STRowChunk& rows) {
        return [&shape, &recordStore, bytes = std::vector<uint8_t>(rows.pBegin, rows.pEnd)] {
            STSqliteChunk chunk;
            CLongValueFile longValues;
            longValues.SetRecordStore(recordStore);
            ConvertSqliteRows(shape, bytes.data(), bytes.data() + bytes.size(), longValues, false, chunk);
            return chunk;
        };
    };
    auto convertHere = [&](const STRowChunk& rows) {
        STSqliteChunk chunk;
        ConvertSqliteRows(shape, rows.pBegin, rows.pEnd, m_longValues, true, chunk);
        return InsertChunk(chunk);
    };
    auto insert = [&](STSqliteChunk chunk) { return InsertChunk(chunk); };
    const bool whole = ConvertInOrder<STSqliteChunk>(chunks, pool, makeJob, convertHere, insert);
    *readError = chunks.GetError();
    if (IsSavingStopped()) return Fail("saving was stopped");
    return whole && *readError == 0;
}

}  // namespace tarnwick
