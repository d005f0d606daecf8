#include "export/DeletedRowsExport.h"
#include "export/SqliteOutput.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "conversion/StorageType.h"
#include "export/ExportNames.h"
#include "export/PortableValue.h"
#include "export/RecordStoreRows.h"
#include "export/RowChunks.h"
#include "export/SaveMeter.h"
#include "export/SqlScriptManager.h"
#include "export/SqliteRows.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

namespace {

using namespace tarnwick;
using portable::EAffinity;
using portable::STValue;
using EKind = STValue::EKind;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
struct CloseBlob {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using UniqueDatabase = std::unique_ptr<sqlite3, CloseDatabase>;
using UniqueStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;
using UniqueBlob = std::unique_ptr<sqlite3_blob, CloseBlob>;

// The database file while it is written: a name of its own in the asked folder, so that the
// final rename never crosses a file system, removed with its journal unless published.
class CPendingFile {
public:
    CPendingFile() = default;
    CPendingFile(const CPendingFile&) = delete;
    CPendingFile& operator=(const CPendingFile&) = delete;
    ~CPendingFile() {
        if (m_strPath.empty() || m_bPublished) return;
        ::unlink(m_strPath.c_str());
        ::unlink((m_strPath + "-journal").c_str());
    }

    bool Create(const std::string& target, std::string* why) {
        const size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = folder + "." + base + "." + std::to_string(::getpid()) + "-" +
                                    std::to_string(attempt) + ".part";
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0) {
                ::close(fd);
                m_strPath = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) {
                *why = "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
                       std::strerror(errno);
                return false;
            }
        }
        *why = "cannot find a free temporary name beside " + target;
        return false;
    }

    const std::string& GetPath() const { return m_strPath; }

    // Makes the complete file durable and gives it the asked name, unless a file of that name
    // appeared meanwhile.
    bool Publish(const std::string& target, std::string* why) {
        {
            const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) {
                *why = std::string("cannot flush the database to the disk: ") + std::strerror(errno);
                if (fd >= 0) ::close(fd);
                return false;
            }
            ::close(fd);
        }
        if (::renameat2(AT_FDCWD, m_strPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            // Some file systems know no RENAME_NOREPLACE; a hard link refuses an existing name too.
            if (errno != EINVAL || ::link(m_strPath.c_str(), target.c_str()) != 0) {
                *why = errno == EEXIST ? target + " already exists" : std::string(std::strerror(errno));
                return false;
            }
            ::unlink(m_strPath.c_str());
        }
        m_bPublished = true;
        return true;
    }

private:
    std::string m_strPath;
    bool m_bPublished = false;
};

std::string Quote(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower;
}

// SQLite compares names without ASCII letter case; the catalog of a case-sensitive database
// may hold names that differ only in case.
class CNameSet {
public:
    void Reserve(std::string_view name) { m_taken.insert(AsciiLower(name)); }
    std::string Unique(const std::string& base) {
        std::string candidate = base;
        for (int n = 2; m_taken.count(AsciiLower(candidate)) != 0; ++n) candidate = base + "_" + std::to_string(n);
        m_taken.insert(AsciiLower(candidate));
        return candidate;
    }

private:
    std::set<std::string> m_taken;
};

// A name SQLite can hold: no NUL byte, and none of the names it reserves for itself.
std::string SqliteName(std::u16string_view name) {
    std::string text = ferrox::Utf16ToUtf8(name);
    for (char& c : text)
        if (c == '\0') c = '_';
    if (AsciiLower(text).rfind("sqlite_", 0) == 0) text.insert(0, 1, '_');
    return text;
}

std::string Shown(const names::STExportTable& entry) { return ferrox::Utf16ToUtf8(entry.QualifiedName()); }

constexpr const char* kObjectsTable = "_tarnwick_objects";
constexpr const char* kReportTable = CSqliteOutput::kReportTable;

struct STColumnPlan {
    const CSqlColumn* pColumn = nullptr;
    size_t nStoreIndex = 0;
    std::string strName;
    EAffinity eAffinity = EAffinity::kBlob;
    bool bNotNull = false;
    bool bInKey = false;
    uint32_t nCodePage = 0;
};

struct STTablePlan {
    names::STExportTable entry;
    std::string strName;
    std::vector<STColumnPlan> columns;
    std::vector<size_t> primaryKey;  // indexes into columns, in key order
    std::u16string strPrimaryKeyName;
};

class CWriteRun {
public:
    CWriteRun(CSqlDataContainer* container, std::vector<std::string>& notes) : m_pContainer(container), m_notes(notes) {}

    bool Run(const std::string& target, const std::function<std::string()>& report, std::string* error);

private:
    bool Fail(const std::string& why) {
        if (m_strError.empty()) m_strError = why;
        return false;
    }
    bool FailSqlite(const std::string& what) {
        return Fail(what + ": " + (m_db ? sqlite3_errmsg(m_db.get()) : "out of memory"));
    }
    bool Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        const std::string text = message ? message : sqlite3_errmsg(m_db.get());
        sqlite3_free(message);
        return Fail(text);
    }
    bool Prepare(const std::string& sql, UniqueStatement& statement) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(m_db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
        statement.reset(raw);
        return rc == SQLITE_OK || FailSqlite("cannot prepare a statement");
    }

    // One table's rows on their way in: the statements that insert one row and a group of
    // rows, the rows waiting for a group, and the largest key so far where the key is one
    // integer column.
    struct STTableInsert {
        explicit STTableInsert(STTablePlan& plan) : table(plan) {}
        STTablePlan& table;
        STSqliteShape shape;
        CLongValueFile longValues;  // this thread's, for the rows it converts itself
        UniqueStatement one;
        UniqueStatement group;
        size_t nGroupRows = 0;
        std::vector<const STSqliteCell*> waiting;  // rows of the chunk being inserted
        const STSqliteChunk* pChunk = nullptr;
        bool bAnyKey = false;
        int64_t nLargestKey = 0;
        uint64_t nTrailing = 0;
    };

    std::vector<STTablePlan> PlanTables();
    std::string CreateText(const STTablePlan& table, const std::string& name) const;
    std::string InsertText(const STTablePlan& table, size_t rows = 1) const;
    bool WriteTable(STTablePlan& table, CWorkerPool* pool);
    bool PrepareInserts(STTableInsert& run);
    bool Rebuild(STTableInsert& run);
    bool InsertChunk(STTableInsert& run, const STSqliteChunk& chunk);
    bool TakeRow(STTableInsert& run, const STSqliteCell* row, bool* rebuild);
    bool Groupable(const STTableInsert& run, const STSqliteCell* row) const;
    bool InsertWaiting(STTableInsert& run);
    bool InsertOne(STTableInsert& run, const STSqliteCell* row);
    bool BindRow(const STTableInsert& run, sqlite3_stmt* insert, const STSqliteCell* row, int first);
    bool WriteBlobFiles(const STTableInsert& run, const STSqliteCell* row);
    void NoteKey(STTableInsert& run, const STSqliteCell* row);
    bool WriteObjects(const std::vector<STTablePlan>& tables);
    bool WriteReport(const std::function<std::string()>& report);
    void Note(std::string line) { m_notes.push_back(std::move(line)); }

    CSqlDataContainer* m_pContainer;
    std::vector<std::string>& m_notes;
    // Declared before the database handle, so the handle is closed before the file is removed.
    CPendingFile m_pending;
    UniqueDatabase m_db;
    CNameSet m_names;
    std::string m_strError;
    uint64_t m_nFileSize = 0;  // of the database file when it was last looked at
};

std::vector<STTablePlan> CWriteRun::PlanTables() {
    std::vector<STTablePlan> plans;
    m_names.Reserve(kObjectsTable);
    m_names.Reserve(kReportTable);
    for (const names::STExportTable& entry : names::BuildExportPlan(m_pContainer)) {
        STTablePlan plan;
        plan.entry = entry;
        const std::u16string full = entry.strSchema == u"dbo" ? entry.strName : entry.strSchema + u"." + entry.strName;
        plan.strName = m_names.Unique(SqliteName(full));
        if (plan.strName != ferrox::Utf16ToUtf8(full))
            Note("table " + Shown(entry) + " is named " + Quote(plan.strName) +
                 " in the database: SQLite reserves its name or already holds one that differs only in letter case");
        CNameSet columnNames;
        const std::vector<std::u16string> catalogNames = names::ColumnNames(entry.pTable);
        size_t index = 0;
        for (const CSqlColumn* c = entry.pTable->m_pColumnList ? entry.pTable->m_pColumnList->m_pHead : nullptr; c;
             c = c->m_pNext, ++index) {
            // A computed column holds no value; its definition goes to _tarnwick_objects.
            if (c->IsComputed() || c->IsColumnSet()) continue;
            STColumnPlan column;
            column.pColumn = c;
            column.nStoreIndex = index;
            column.strName = columnNames.Unique(SqliteName(catalogNames[index]));
            if (column.strName != ferrox::Utf16ToUtf8(catalogNames[index]))
                Note("column " + ferrox::Utf16ToUtf8(catalogNames[index]) + " of table " + Shown(entry) + " is named " +
                     Quote(column.strName) + ": SQLite reserves its name or the table has one that differs only in letter case");
            column.eAffinity = portable::AffinityOf(c->GetDataType());
            column.bNotNull = (c->GetTypeState() & 1) != 0;
            column.nCodePage = m_pContainer->CodePageOf(c->GetCollationId());
            plan.columns.push_back(std::move(column));
        }
        for (const STSqlIndex& index : entry.pTable->GetIndexList()) {
            if (!index.IsPrimaryKey() || index.keys.empty()) continue;
            std::vector<size_t> keys;
            for (const STSqlIndexKey& key : index.keys) {
                size_t at = 0;
                while (at < plan.columns.size() && plan.columns[at].pColumn->GetColId() != key.nColId) ++at;
                if (at == plan.columns.size()) {
                    keys.clear();
                    break;
                }
                keys.push_back(at);
            }
            if (keys.empty()) {
                Note("table " + Shown(entry) + ": primary key " + ferrox::Utf16ToUtf8(index.strName) +
                     " is left out: it names a column the database does not hold");
            } else {
                plan.primaryKey = std::move(keys);
                plan.strPrimaryKeyName = index.strName;
                for (size_t k : plan.primaryKey) plan.columns[k].bInKey = true;
            }
            break;
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::string CWriteRun::CreateText(const STTablePlan& table, const std::string& name) const {
    std::string sql = "CREATE TABLE " + Quote(name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const STColumnPlan& column = table.columns[i];
        if (i) sql += ", ";
        sql += Quote(column.strName) + " " + portable::DeclaredType(column.eAffinity);
        if (column.bNotNull) sql += " NOT NULL";
    }
    if (!table.primaryKey.empty()) {
        sql += ", PRIMARY KEY (";
        for (size_t k = 0; k < table.primaryKey.size(); ++k)
            sql += (k ? ", " : "") + Quote(table.columns[table.primaryKey[k]].strName);
        sql += ")";
    }
    return sql + ")";
}

std::string CWriteRun::InsertText(const STTablePlan& table, size_t rows) const {
    std::string row = "(";
    for (size_t i = 0; i < table.columns.size(); ++i) row += (i ? ", ?" : "?");
    row += ")";
    std::string sql = "INSERT INTO " + Quote(table.strName) + " VALUES " + row;
    for (size_t r = 1; r < rows; ++r) sql += ", " + row;
    return sql;
}

// Rows inserted by one statement: a statement's cost is shared by them, and more gain little.
constexpr size_t kGroupRows = 128;

bool CWriteRun::PrepareInserts(STTableInsert& run) {
    run.group.reset();
    if (!Prepare(InsertText(run.table), run.one)) return false;
    const size_t variables = static_cast<size_t>(sqlite3_limit(m_db.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    run.nGroupRows = std::min(kGroupRows, variables / std::max<size_t>(run.table.columns.size(), 1));
    if (run.nGroupRows < 2) return true;
    return Prepare(InsertText(run.table, run.nGroupRows), run.group);
}

// SQLite cannot drop a constraint from a table: the rows so far move to a table made without it.
bool CWriteRun::Rebuild(STTableInsert& run) {
    STTablePlan& table = run.table;
    run.one.reset();
    run.group.reset();
    const std::string temporary = m_names.Unique("_tarnwick_rebuild");
    if (!Exec(CreateText(table, temporary)) ||
        !Exec("INSERT INTO " + Quote(temporary) + " SELECT * FROM " + Quote(table.strName)) ||
        !Exec("DROP TABLE " + Quote(table.strName)) ||
        !Exec("ALTER TABLE " + Quote(temporary) + " RENAME TO " + Quote(table.strName)))
        return false;
    return PrepareInserts(run);
}

bool CWriteRun::BindRow(const STTableInsert& run, sqlite3_stmt* insert, const STSqliteCell* row, int first) {
    for (size_t i = 0; i < run.table.columns.size(); ++i) {
        const STSqliteCell& cell = row[i];
        const int slot = first + static_cast<int>(i);
        int rc = SQLITE_OK;
        switch (cell.eKind) {
        case EKind::kNull: rc = sqlite3_bind_null(insert, slot); break;
        case EKind::kInteger: rc = sqlite3_bind_int64(insert, slot, cell.nInteger); break;
        case EKind::kReal: rc = sqlite3_bind_double(insert, slot, cell.dReal); break;
        case EKind::kText: case EKind::kTextFile: {
            const std::string_view text = run.pChunk->Bytes(cell);
            rc = sqlite3_bind_text64(insert, slot, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case EKind::kBlob: {
            // A null pointer would bind NULL: an empty value is a zero-length blob.
            const std::string_view bytes = run.pChunk->Bytes(cell);
            rc = bytes.empty() ? sqlite3_bind_zeroblob(insert, slot, 0)
                               : sqlite3_bind_blob64(insert, slot, bytes.data(), bytes.size(), SQLITE_STATIC);
            break;
        }
        case EKind::kBlobFile: rc = sqlite3_bind_zeroblob64(insert, slot, cell.nSize); break;
        }
        if (rc != SQLITE_OK) return FailSqlite("cannot bind a value of table " + run.shape.strShown);
    }
    return true;
}

// Long binary values go in by pieces through a blob handle, never whole in memory.
bool CWriteRun::WriteBlobFiles(const STTableInsert& run, const STSqliteCell* row) {
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(m_db.get());
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < run.table.columns.size(); ++i) {
        const STSqliteCell& cell = row[i];
        if (cell.eKind != EKind::kBlobFile || cell.nSize == 0) continue;
        sqlite3_blob* raw = nullptr;
        const int rc = sqlite3_blob_open(m_db.get(), "main", run.table.strName.c_str(),
                                         run.table.columns[i].strName.c_str(), rowid, 1, &raw);
        UniqueBlob blob(raw);
        if (rc != SQLITE_OK) return FailSqlite("cannot write a long value of table " + run.shape.strShown);
        buffer.resize(1 << 20);
        uint64_t done = 0;
        while (done < cell.nSize) {
            const size_t got = run.longValues.ReadPiece(cell.location, done, buffer.data(), buffer.size());
            if (got == 0) break;
            const uint64_t use = std::min<uint64_t>(got, cell.nSize - done);
            if (sqlite3_blob_write(blob.get(), buffer.data(), static_cast<int>(use), static_cast<int>(done)) !=
                SQLITE_OK)
                return FailSqlite("cannot write a long value of table " + run.shape.strShown);
            done += use;
        }
        if (done != cell.nSize) {
            STValue value;
            value.pLongValues = &run.longValues;
            value.location = cell.location;
            return Fail(portable::LongValueName(value) + " of table " + run.shape.strShown + " cannot be read");
        }
    }
    return true;
}

// The notes and constraints of one row, in the order of its columns; *rebuild when a
// constraint is dropped. False when a value could not be read.
bool CWriteRun::TakeRow(STTableInsert& run, const STSqliteCell* row, bool* rebuild) {
    STTablePlan& table = run.table;
    const size_t columns = table.columns.size();
    for (size_t i = 0; i < columns && row + i < run.pChunk->cells.data() + run.pChunk->cells.size(); ++i) {
        const STSqliteCell& cell = row[i];
        if (cell.nNote >= 0) Note(run.pChunk->notes[static_cast<size_t>(cell.nNote)]);
        if (cell.bFailed) return Fail(run.pChunk->strError);
        if (cell.eKind != EKind::kNull) continue;
        STColumnPlan& column = table.columns[i];
        if (column.bNotNull) {
            column.bNotNull = false;
            *rebuild = true;
            Note("table " + run.shape.strShown + ", column " + column.strName +
                 ": NOT NULL is left out: a recovered row holds NULL there");
        }
        if (column.bInKey && !table.primaryKey.empty()) {
            table.primaryKey.clear();
            *rebuild = true;
            Note("table " + run.shape.strShown + ": primary key " + ferrox::Utf16ToUtf8(table.strPrimaryKeyName) +
                 " is left out: a recovered row holds NULL in its column " + column.strName);
        }
    }
    return true;
}

// A row may wait for a group when nothing in it can fail: no value goes through a blob handle
// (that needs its own row id), and it repeats no key, which a key of one integer column larger
// than every one before guarantees.
bool CWriteRun::Groupable(const STTableInsert& run, const STSqliteCell* row) const {
    if (run.nGroupRows < 2) return false;
    for (size_t i = 0; i < run.table.columns.size(); ++i)
        if (row[i].eKind == EKind::kBlobFile) return false;
    const std::vector<size_t>& key = run.table.primaryKey;
    if (key.empty()) return true;
    if (key.size() != 1) return false;
    const STSqliteCell& cell = row[key[0]];
    return cell.eKind == EKind::kInteger && (!run.bAnyKey || cell.nInteger > run.nLargestKey);
}

void CWriteRun::NoteKey(STTableInsert& run, const STSqliteCell* row) {
    const std::vector<size_t>& key = run.table.primaryKey;
    if (key.size() != 1 || row[key[0]].eKind != EKind::kInteger) return;
    const int64_t value = row[key[0]].nInteger;
    if (!run.bAnyKey || value > run.nLargestKey) run.nLargestKey = value;
    run.bAnyKey = true;
}

// The rows waiting, by groups, and by one statement each for the rest.
bool CWriteRun::InsertWaiting(STTableInsert& run) {
    size_t next = 0;
    while (run.group && run.waiting.size() - next >= run.nGroupRows) {
        const int columns = static_cast<int>(run.table.columns.size());
        for (size_t r = 0; r < run.nGroupRows; ++r)
            if (!BindRow(run, run.group.get(), run.waiting[next + r], 1 + static_cast<int>(r) * columns)) return false;
        if (sqlite3_step(run.group.get()) != SQLITE_DONE)
            return FailSqlite("cannot write a row of table " + run.shape.strShown);
        sqlite3_reset(run.group.get());
        next += run.nGroupRows;
    }
    for (; next < run.waiting.size(); ++next)
        if (!InsertOne(run, run.waiting[next])) return false;
    run.waiting.clear();
    return true;
}

bool CWriteRun::InsertOne(STTableInsert& run, const STSqliteCell* row) {
    STTablePlan& table = run.table;
    if (!BindRow(run, run.one.get(), row, 1)) return false;
    int rc = sqlite3_step(run.one.get());
    if (rc == SQLITE_CONSTRAINT && !table.primaryKey.empty()) {
        const int extended = sqlite3_extended_errcode(m_db.get());
        if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
            table.primaryKey.clear();
            Note("table " + run.shape.strShown + ": primary key " + ferrox::Utf16ToUtf8(table.strPrimaryKeyName) +
                 " is left out: recovered rows repeat a key");
            if (!Rebuild(run) || !BindRow(run, run.one.get(), row, 1)) return false;
            rc = sqlite3_step(run.one.get());
        }
    }
    if (rc != SQLITE_DONE) return FailSqlite("cannot write a row of table " + run.shape.strShown);
    NoteKey(run, row);
    if (!WriteBlobFiles(run, row)) return false;
    sqlite3_reset(run.one.get());
    return true;
}

bool CWriteRun::InsertChunk(STTableInsert& run, const STSqliteChunk& chunk) {
    run.pChunk = &chunk;
    for (uint64_t i = 0; i < chunk.nUndecoded; ++i) run.table.entry.pTable->AddUndecodedValue();
    run.nTrailing += chunk.nTrailing;
    const size_t columns = run.table.columns.size();
    const size_t rows = chunk.RowCount(columns);
    for (size_t r = 0; r < rows; ++r) {
        if (IsSavingStopped()) return Fail("saving was stopped");
        const STSqliteCell* row = chunk.cells.data() + r * columns;
        bool rebuild = false;
        if (!TakeRow(run, row, &rebuild)) return false;
        // The rows before a rebuild go in first, under the constraints they were checked by.
        if (rebuild && (!InsertWaiting(run) || !Rebuild(run))) return false;
        if (Groupable(run, row)) {
            run.waiting.push_back(row);
            NoteKey(run, row);
            if (run.waiting.size() == run.nGroupRows && !InsertWaiting(run)) return false;
        } else if (!InsertWaiting(run) || !InsertOne(run, row)) {
            return false;
        }
    }
    // The chunk's bytes are bound without a copy: its rows go in before it is let go.
    if (!InsertWaiting(run)) return false;
    if (!chunk.strError.empty()) return Fail(chunk.strError);
    struct stat st {};
    uint64_t grown = 0;
    if (::stat(m_pending.GetPath().c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > m_nFileSize) {
        grown = static_cast<uint64_t>(st.st_size) - m_nFileSize;
        m_nFileSize = static_cast<uint64_t>(st.st_size);
    }
    g_saveMeter.Add(chunk.nStoreBytes, rows, grown);
    return true;
}

bool CWriteRun::WriteTable(STTablePlan& table, CWorkerPool* pool) {
    const std::string shown = Shown(table.entry);
    if (table.columns.empty()) {
        Note("table " + shown + " is left out: it has no column that holds values");
        return true;
    }
    std::string why;
    const EStoreOpen opened = CheckRecordStore(*table.entry.pTable, &why);
    if (opened == EStoreOpen::kUnreadable) return Fail("the rows of table " + shown + " cannot be read: " + why);
    table.entry.pTable->ResetUndecodedValues();
    g_saveMeter.SetTable(table.entry.QualifiedName());
    if (!Exec("BEGIN") || !Exec(CreateText(table, table.strName))) return false;
    STTableInsert run(table);
    run.shape.nStoreColumns = StoreColumnCount(*table.entry.pTable);
    run.shape.strShown = shown;
    run.shape.nLengthLimit = static_cast<uint64_t>(sqlite3_limit(m_db.get(), SQLITE_LIMIT_LENGTH, -1));
    for (const STColumnPlan& column : table.columns)
        run.shape.columns.push_back({column.pColumn, column.nStoreIndex, column.nCodePage, column.strName, column.bInKey});
    if (!PrepareInserts(run)) return false;
    if (opened == EStoreOpen::kOpened) {
        const std::u16string& recordStore = table.entry.pTable->m_strRecordStorePath;
        run.longValues.SetRecordStore(recordStore);
        CRowChunks chunks(recordStore, run.shape.nStoreColumns);
        if (!chunks.IsOpen()) return Fail("the rows of table " + shown + " cannot be read: " + std::strerror(chunks.GetError()));
        const STSqliteShape& shape = run.shape;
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
            ConvertSqliteRows(shape, rows.pBegin, rows.pEnd, run.longValues, true, chunk);
            return InsertChunk(run, chunk);
        };
        auto insert = [&](STSqliteChunk chunk) { return InsertChunk(run, chunk); };
        const bool whole = ConvertInOrder<STSqliteChunk>(chunks, pool, makeJob, convertHere, insert);
        if (IsSavingStopped()) return Fail("saving was stopped");
        if (chunks.GetError() != 0)
            return Fail("the rows of table " + shown + " cannot be read: " + std::strerror(chunks.GetError()));
        if (!whole) return false;
    }
    if (run.nTrailing > 0)
        Note("table " + shown + ": the last " + std::to_string(run.nTrailing) +
             " bytes of its record store do not make a whole row and are left out");
    run.one.reset();
    run.group.reset();
    return Exec("COMMIT");
}

bool CWriteRun::WriteObjects(const std::vector<STTablePlan>& tables) {
    if (!Exec("BEGIN") || !Exec(std::string("CREATE TABLE ") + kObjectsTable +
                                " (\"schema\" TEXT, \"name\" TEXT, \"type\" TEXT, \"parent\" TEXT, \"text\" TEXT)"))
        return false;
    UniqueStatement insert;
    if (!Prepare(std::string("INSERT INTO ") + kObjectsTable + " VALUES (?, ?, ?, ?, ?)", insert)) return false;
    auto add = [&](const std::u16string& schema, const std::u16string& name, const std::u16string& type,
                   const std::string* parent, const std::u16string& text) {
        const std::string values[] = {ferrox::Utf16ToUtf8(schema), ferrox::Utf16ToUtf8(name), ferrox::Utf16ToUtf8(type),
                                      parent ? *parent : std::string(), ferrox::Utf16ToUtf8(text)};
        for (int i = 0; i < 5; ++i) {
            const int rc = i == 3 && !parent ? sqlite3_bind_null(insert.get(), i + 1)
                                             : sqlite3_bind_text64(insert.get(), i + 1, values[i].data(),
                                                                   values[i].size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            if (rc != SQLITE_OK) return FailSqlite("cannot write the objects table");
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return FailSqlite("cannot write the objects table");
        sqlite3_reset(insert.get());
        return true;
    };
    auto tableName = [&](uint32_t id) -> const std::string* {
        for (const STTablePlan& table : tables)
            if (table.entry.pTable->GetId() == id) return &table.strName;
        return nullptr;
    };
    for (CSqlObject* o = m_pContainer->m_pObjectList ? m_pContainer->m_pObjectList->m_pHead : nullptr; o;
         o = o->m_pNext) {
        if (IsSavingStopped()) return Fail("saving was stopped");
        const auto* props = dynamic_cast<const CSqlObjectProps*>(o);
        if (!props || (!names::IsModuleType(props->GetObjType()) && props->GetValue().empty())) continue;
        std::u16string type = props->GetObjType();
        while (!type.empty() && type.back() == u' ') type.pop_back();
        if (!add(names::SchemaOf(props), props->GetName(), type, tableName(props->GetParentObj()), props->GetValue()))
            return false;
    }
    for (const STTablePlan& table : tables) {
        const std::vector<std::u16string> columnNames = names::ColumnNames(table.entry.pTable);
        size_t index = 0;
        for (const CSqlColumn* c = table.entry.pTable->m_pColumnList ? table.entry.pTable->m_pColumnList->m_pHead
                                                                       : nullptr;
             c; c = c->m_pNext, ++index)
            if (c->IsComputed() &&
                !add(table.entry.strSchema, columnNames[index], u"computed column", &table.strName, c->GetComputedText()))
                return false;
    }
    insert.reset();
    return Exec("COMMIT");
}

bool CWriteRun::WriteReport(const std::function<std::string()>& report) {
    std::vector<std::string> lines;
    const std::string text = report ? report() : std::string();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& note : m_notes) lines.push_back("SQLite database: " + note);
    if (!Exec("BEGIN") ||
        !Exec(std::string("CREATE TABLE ") + kReportTable + " (\"line\" INTEGER PRIMARY KEY, \"text\" TEXT)"))
        return false;
    UniqueStatement insert;
    if (!Prepare(std::string("INSERT INTO ") + kReportTable + " VALUES (?, ?)", insert)) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (sqlite3_bind_int64(insert.get(), 1, static_cast<sqlite3_int64>(i + 1)) != SQLITE_OK ||
            sqlite3_bind_text64(insert.get(), 2, lines[i].data(), lines[i].size(), SQLITE_STATIC, SQLITE_UTF8) !=
                SQLITE_OK ||
            sqlite3_step(insert.get()) != SQLITE_DONE)
            return FailSqlite("cannot write the report table");
        sqlite3_reset(insert.get());
    }
    insert.reset();
    return Exec("COMMIT");
}

bool CWriteRun::Run(const std::string& target, const std::function<std::string()>& report, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write the SQLite database " + target + ": " + why;
        return false;
    };
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return fail("a file of that name already exists");
    std::string why;
    if (!m_pending.Create(target, &why)) return fail(why);
    sqlite3* raw = nullptr;
    // Only this thread uses the connection: no lock is taken around each bind and step.
    const int rc = sqlite3_open_v2(m_pending.GetPath().c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    m_db.reset(raw);
    if (rc != SQLITE_OK) return fail(m_db ? sqlite3_errmsg(m_db.get()) : "out of memory");
    // The file has a temporary name until it is complete and is synced once at the end: no
    // sync per transaction is needed for it to be whole under its final name, and no journal:
    // a file that is not whole is removed, never rolled back. The largest pages take the most
    // rows per page written (a fifth less time than the default's), and the cache holds the
    // pages of the keys that a table's rows go into.
    if (!Exec("PRAGMA page_size = 65536") || !Exec("PRAGMA journal_mode = OFF") || !Exec("PRAGMA synchronous = OFF") ||
        !Exec("PRAGMA locking_mode = EXCLUSIVE") || !Exec("PRAGMA cache_size = -131072"))
        return fail(m_strError);

    std::vector<STTablePlan> tables = PlanTables();
    uint64_t storeBytes = 0;
    for (const STTablePlan& table : tables) storeBytes += CSaveMeter::RecordStoreBytes(*table.entry.pTable);
    g_saveMeter.Begin(storeBytes);
    // This thread inserts every row; the converters turn chunks of them into bound values.
    std::vector<names::STExportTable> plan;
    for (const STTablePlan& table : tables) plan.push_back(table.entry);
    const unsigned converters = ConverterCountFor(plan, CSqlScriptManager::GetDataWorkers());
    CWorkerPool pool(ConverterThreads(), converters, 2 * converters + 2);
    CProgressWindow* progress = m_pContainer->m_pSaveProgressWnd;
    if (progress) progress->SetRange(0, static_cast<int32_t>(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        if (progress) progress->SetPos(static_cast<int32_t>(i));
        if (IsSavingStopped()) return fail("saving was stopped");
        if (!WriteTable(tables[i], &pool)) return fail(m_strError);
    }
    if (progress) progress->SetPos(static_cast<int32_t>(tables.size()));
    if (!WriteObjects(tables) || !WriteReport(report)) return fail(m_strError);
    if (IsSavingStopped()) return fail("saving was stopped");
    if (sqlite3_close(m_db.release()) != SQLITE_OK) return fail("the database could not be closed");
    if (!m_pending.Publish(target, &why)) return fail(why);
    return true;
}

}  // namespace

bool CSqliteOutput::Write(const std::u16string& path, std::string* error) {
    m_notes.clear();
    if (!m_pContainer) {
        if (error) *error = "no recovered database to write";
        return false;
    }
    const std::string target = ferrox::Utf16ToUtf8(path);
    // Deleted rows the recovery found are written as tables NAME_deleted beside the others.
    CDeletedRowsInContainer deletedRows(m_pContainer);
    try {
        return CWriteRun(m_pContainer, m_notes).Run(target, m_report, error);
    } catch (const std::exception& e) {
        if (error) *error = "cannot write the SQLite database " + target + ": " + e.what();
    } catch (...) {
        if (error) *error = "cannot write the SQLite database " + target;
    }
    return false;
}
