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
constexpr const char* kReportTable = "_tarnwick_report";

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

    std::vector<STTablePlan> PlanTables();
    std::string CreateText(const STTablePlan& table, const std::string& name) const;
    std::string InsertText(const STTablePlan& table) const;
    bool WriteTable(STTablePlan& table);
    bool Rebuild(STTablePlan& table, UniqueStatement& insert);
    bool BindRow(const STTablePlan& table, sqlite3_stmt* insert);
    bool LoadLongText(const STTablePlan& table, size_t column);
    bool LoadLongBlob(const STTablePlan& table, size_t column);
    bool WriteBlobFiles(const STTablePlan& table);
    bool WriteObjects(const std::vector<STTablePlan>& tables);
    bool WriteReport(const std::function<std::string()>& report);
    void Note(std::string line) { m_notes.push_back(std::move(line)); }

    CSqlDataContainer* m_pContainer;
    std::vector<std::string>& m_notes;
    // Declared before the database handle, so the handle is closed before the file is removed.
    CPendingFile m_pending;
    UniqueDatabase m_db;
    CNameSet m_names;
    std::vector<STValue> m_values;
    std::string m_strError;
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
            if (c->IsComputed()) continue;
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

std::string CWriteRun::InsertText(const STTablePlan& table) const {
    std::string sql = "INSERT INTO " + Quote(table.strName) + " VALUES (";
    for (size_t i = 0; i < table.columns.size(); ++i) sql += (i ? ", ?" : "?");
    return sql + ")";
}

// SQLite cannot drop a constraint from a table: the rows so far move to a table made without it.
bool CWriteRun::Rebuild(STTablePlan& table, UniqueStatement& insert) {
    insert.reset();
    const std::string temporary = m_names.Unique("_tarnwick_rebuild");
    if (!Exec(CreateText(table, temporary)) ||
        !Exec("INSERT INTO " + Quote(temporary) + " SELECT * FROM " + Quote(table.strName)) ||
        !Exec("DROP TABLE " + Quote(table.strName)) ||
        !Exec("ALTER TABLE " + Quote(temporary) + " RENAME TO " + Quote(table.strName)))
        return false;
    return Prepare(InsertText(table), insert);
}

bool CWriteRun::LoadLongText(const STTablePlan& table, size_t column) {
    STValue& value = m_values[column];
    std::u16string text;
    const bool opened = value.pLongValues && CDataConversion::StreamLongValue(
        *value.pLongValues, value.location, value.eLongKind, [&](std::u16string_view piece) { text += piece; }, 1 << 20,
        value.nCodePage);
    value.eKind = opened ? EKind::kText : EKind::kNull;
    value.strText = ferrox::Utf16ToUtf8(text);
    if (value.strText.size() > static_cast<size_t>(sqlite3_limit(m_db.get(), SQLITE_LIMIT_LENGTH, -1))) {
        Note("table " + Shown(table.entry) + ", column " + table.columns[column].strName + ": a value of " +
             std::to_string(value.strText.size()) + " bytes is larger than SQLite holds and is left NULL");
        value.eKind = EKind::kNull;
        value.strText.clear();
    }
    return true;
}

bool CWriteRun::LoadLongBlob(const STTablePlan& table, size_t column) {
    STValue& value = m_values[column];
    if (value.nLongValueSize > static_cast<uint64_t>(sqlite3_limit(m_db.get(), SQLITE_LIMIT_LENGTH, -1))) {
        Note("table " + Shown(table.entry) + ", column " + table.columns[column].strName + ": a value of " +
             std::to_string(value.nLongValueSize) + " bytes is larger than SQLite holds and is left NULL");
        value.eKind = EKind::kNull;
        return true;
    }
    // A key column cannot be written through a blob handle: its value is bound whole.
    if (table.columns[column].bInKey && !table.primaryKey.empty()) {
        value.bytes.resize(value.nLongValueSize);
        const size_t done =
            value.pLongValues ? value.pLongValues->ReadPiece(value.location, 0, value.bytes.data(), value.bytes.size()) : 0;
        if (done != value.bytes.size())
            return Fail(portable::LongValueName(value) + " of table " + Shown(table.entry) + " cannot be read");
        value.eKind = EKind::kBlob;
    }
    return true;
}

bool CWriteRun::BindRow(const STTablePlan& table, sqlite3_stmt* insert) {
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const STValue& value = m_values[i];
        const int slot = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        switch (value.eKind) {
        case EKind::kNull: rc = sqlite3_bind_null(insert, slot); break;
        case EKind::kInteger: rc = sqlite3_bind_int64(insert, slot, value.nInteger); break;
        case EKind::kReal: rc = sqlite3_bind_double(insert, slot, value.dReal); break;
        case EKind::kText: case EKind::kTextFile:
            rc = sqlite3_bind_text64(insert, slot, value.strText.data(), value.strText.size(), SQLITE_STATIC,
                                     SQLITE_UTF8);
            break;
        case EKind::kBlob:
            // A null pointer would bind NULL: an empty value is a zero-length blob.
            rc = value.bytes.empty()
                     ? sqlite3_bind_zeroblob(insert, slot, 0)
                     : sqlite3_bind_blob64(insert, slot, value.bytes.data(), value.bytes.size(), SQLITE_STATIC);
            break;
        case EKind::kBlobFile:
            rc = sqlite3_bind_zeroblob64(insert, slot, value.nLongValueSize);
            break;
        }
        if (rc != SQLITE_OK) return FailSqlite("cannot bind a value of table " + Shown(table.entry));
    }
    return true;
}

// Long binary values go in by pieces through a blob handle, never whole in memory.
bool CWriteRun::WriteBlobFiles(const STTablePlan& table) {
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(m_db.get());
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const STValue& value = m_values[i];
        if (value.eKind != EKind::kBlobFile || value.nLongValueSize == 0) continue;
        sqlite3_blob* raw = nullptr;
        const int rc = sqlite3_blob_open(m_db.get(), "main", table.strName.c_str(), table.columns[i].strName.c_str(),
                                         rowid, 1, &raw);
        UniqueBlob blob(raw);
        if (rc != SQLITE_OK) return FailSqlite("cannot write a long value of table " + Shown(table.entry));
        buffer.resize(1 << 20);
        uint64_t done = 0;
        while (value.pLongValues && done < value.nLongValueSize) {
            const size_t got = value.pLongValues->ReadPiece(value.location, done, buffer.data(), buffer.size());
            if (got == 0) break;
            const uint64_t use = std::min<uint64_t>(got, value.nLongValueSize - done);
            if (sqlite3_blob_write(blob.get(), buffer.data(), static_cast<int>(use), static_cast<int>(done)) !=
                SQLITE_OK)
                return FailSqlite("cannot write a long value of table " + Shown(table.entry));
            done += use;
        }
        if (done != value.nLongValueSize)
            return Fail(portable::LongValueName(value) + " of table " + Shown(table.entry) + " cannot be read");
    }
    return true;
}

bool CWriteRun::WriteTable(STTablePlan& table) {
    const std::string shown = Shown(table.entry);
    if (table.columns.empty()) {
        Note("table " + shown + " is left out: it has no column that holds values");
        return true;
    }
    CRecordStoreRows rows;
    std::string why;
    const CRecordStoreRows::EOpen opened = rows.Open(*table.entry.pTable, &why);
    if (opened == CRecordStoreRows::EOpen::kUnreadable) {
        Note(UnreadableTableNote(shown, why));
        return true;
    }
    table.entry.pTable->ResetUndecodedValues();
    if (!Exec("BEGIN") || !Exec(CreateText(table, table.strName))) return false;
    UniqueStatement insert;
    if (!Prepare(InsertText(table), insert)) return false;
    m_values.assign(table.columns.size(), STValue{});
    while (opened == CRecordStoreRows::EOpen::kOpened) {
        if (IsSavingStopped()) return Fail("saving was stopped");
        if (!rows.Next()) break;
        bool rebuild = false;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            STColumnPlan& column = table.columns[i];
            STValue& value = m_values[i];
            portable::Convert(rows.Entry(column.nStoreIndex), *column.pColumn, column.nCodePage, rows.LongValues(), value);
            if (value.bUndecoded) table.entry.pTable->AddUndecodedValue();
            if (value.eKind == EKind::kTextFile && !LoadLongText(table, i)) return false;
            if (value.eKind == EKind::kBlobFile && !LoadLongBlob(table, i)) return false;
            if (value.eKind != EKind::kNull) continue;
            if (column.bNotNull) {
                column.bNotNull = false;
                rebuild = true;
                Note("table " + shown + ", column " + column.strName +
                     ": NOT NULL is left out: a recovered row holds NULL there");
            }
            if (column.bInKey && !table.primaryKey.empty()) {
                table.primaryKey.clear();
                rebuild = true;
                Note("table " + shown + ": primary key " + ferrox::Utf16ToUtf8(table.strPrimaryKeyName) +
                     " is left out: a recovered row holds NULL in its column " + column.strName);
            }
        }
        if (rebuild && !Rebuild(table, insert)) return false;
        if (!BindRow(table, insert.get())) return false;
        int rc = sqlite3_step(insert.get());
        if (rc == SQLITE_CONSTRAINT && !table.primaryKey.empty()) {
            const int extended = sqlite3_extended_errcode(m_db.get());
            if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
                table.primaryKey.clear();
                Note("table " + shown + ": primary key " + ferrox::Utf16ToUtf8(table.strPrimaryKeyName) +
                     " is left out: recovered rows repeat a key");
                if (!Rebuild(table, insert) || !BindRow(table, insert.get())) return false;
                rc = sqlite3_step(insert.get());
            }
        }
        if (rc != SQLITE_DONE) return FailSqlite("cannot write a row of table " + shown);
        if (!WriteBlobFiles(table)) return false;
        sqlite3_reset(insert.get());
    }
    if (rows.GetTrailingBytes() > 0)
        Note("table " + shown + ": the last " + std::to_string(rows.GetTrailingBytes()) +
             " bytes of its record store do not make a whole row and are left out");
    insert.reset();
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
    const int rc = sqlite3_open_v2(m_pending.GetPath().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    m_db.reset(raw);
    if (rc != SQLITE_OK) return fail(m_db ? sqlite3_errmsg(m_db.get()) : "out of memory");
    // The file has a temporary name until it is complete and is synced once at the end: no
    // sync per transaction is needed for it to be whole under its final name.
    if (!Exec("PRAGMA synchronous = OFF") || !Exec("PRAGMA cache_size = -16384")) return fail(m_strError);

    std::vector<STTablePlan> tables = PlanTables();
    CProgressWindow* progress = m_pContainer->m_pSaveProgressWnd;
    if (progress) progress->SetRange(0, static_cast<int32_t>(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        if (progress) progress->SetPos(static_cast<int32_t>(i));
        if (IsSavingStopped()) return fail("saving was stopped");
        if (!WriteTable(tables[i])) return fail(m_strError);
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
