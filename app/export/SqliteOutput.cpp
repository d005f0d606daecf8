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
#include <optional>
#include <thread>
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
#include "export/SqliteParts.h"
#include "export/SqliteRows.h"
#include "export/SqliteTable.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

namespace {

using namespace tarnwick;
using portable::EAffinity;
using portable::STValue;
using EKind = STValue::EKind;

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

// Threads that build parts of large tables beside the database (SqliteParts.h): the database's
// thread copies them in at about the rate three build them, and the converters need the cores.
size_t PartBuilderCount() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(cores / 4, 1, 3);
}
constexpr const char* kReportTable = CSqliteOutput::kReportTable;

class CWriteRun {
public:
    CWriteRun(CSqlDataContainer* container, std::vector<std::string>& notes, uint64_t partBytes)
        : m_pContainer(container), m_notes(notes), m_nPartBytes(partBytes) {}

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
    bool Prepare(const std::string& sql, UniqueSqliteStatement& statement) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(m_db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
        statement.reset(raw);
        return rc == SQLITE_OK || FailSqlite("cannot prepare a statement");
    }

    std::vector<STSqliteTablePlan> PlanTables();
    STSqliteShape ShapeOf(const STSqliteTablePlan& table) const;
    // parts: where the table's rows are built in parts (its number there: partsTable), or null.
    bool WriteTable(STSqliteTablePlan& table, const STSqliteShape& shape, CWorkerPool* pool, CSqliteParts* parts,
                    size_t partsTable);
    // Inserts the rows of [begin, end) of the table's record store; false (the run's error
    // set as the rows' first failure says) when they do not all go in.
    bool InsertRows(CSqliteInserter& inserter, const std::string& shown, const std::u16string& recordStore,
                    uint64_t begin, uint64_t end, CWorkerPool* pool);
    bool WriteObjects(const std::vector<STSqliteTablePlan>& tables);
    bool WriteReport(const std::function<std::string()>& report);
    void Note(std::string line) { m_notes.push_back(std::move(line)); }

    CSqlDataContainer* m_pContainer;
    std::vector<std::string>& m_notes;
    uint64_t m_nPartBytes;
    // Declared before the database handle, so the handle is closed before the file is removed.
    CSqliteBuildFile m_pending;
    UniqueSqliteDatabase m_db;
    CNameSet m_names;
    std::string m_strError;
    std::unique_ptr<CFileGrowth> m_pGrowth;
};

std::vector<STSqliteTablePlan> CWriteRun::PlanTables() {
    std::vector<STSqliteTablePlan> plans;
    m_names.Reserve(kObjectsTable);
    m_names.Reserve(kReportTable);
    for (const names::STExportTable& entry : names::BuildExportPlan(m_pContainer)) {
        STSqliteTablePlan plan;
        plan.entry = entry;
        const std::u16string full = entry.strSchema == u"dbo" ? entry.strName : entry.strSchema + u"." + entry.strName;
        plan.strName = m_names.Unique(SqliteName(full));
        if (plan.strName != ferrox::Utf16ToUtf8(full))
            Note("table " + Shown(entry) + " is named " + SqliteQuote(plan.strName) +
                 " in the database: SQLite reserves its name or already holds one that differs only in letter case");
        CNameSet columnNames;
        const std::vector<std::u16string> catalogNames = names::ColumnNames(entry.pTable);
        size_t index = 0;
        for (const CSqlColumn* c = entry.pTable->m_pColumnList ? entry.pTable->m_pColumnList->m_pHead : nullptr; c;
             c = c->m_pNext, ++index) {
            // A computed column holds no value; its definition goes to _tarnwick_objects.
            if (c->IsComputed() || c->IsColumnSet()) continue;
            STSqliteColumnPlan column;
            column.pColumn = c;
            column.nStoreIndex = index;
            column.strName = columnNames.Unique(SqliteName(catalogNames[index]));
            if (column.strName != ferrox::Utf16ToUtf8(catalogNames[index]))
                Note("column " + ferrox::Utf16ToUtf8(catalogNames[index]) + " of table " + Shown(entry) + " is named " +
                     SqliteQuote(column.strName) + ": SQLite reserves its name or the table has one that differs only in letter case");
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

bool CWriteRun::InsertRows(CSqliteInserter& inserter, const std::string& shown, const std::u16string& recordStore,
                           uint64_t begin, uint64_t end, CWorkerPool* pool) {
    int readError = 0;
    if (inserter.InsertRows(recordStore, begin, end, pool, &readError)) return true;
    if (!inserter.GetError().empty()) return Fail(inserter.GetError());
    if (IsSavingStopped()) return Fail("saving was stopped");
    return Fail("the rows of table " + shown + " cannot be read: " + std::strerror(readError));
}

STSqliteShape CWriteRun::ShapeOf(const STSqliteTablePlan& table) const {
    STSqliteShape shape;
    shape.nStoreColumns = StoreColumnCount(*table.entry.pTable);
    shape.strShown = Shown(table.entry);
    shape.nLengthLimit = static_cast<uint64_t>(sqlite3_limit(m_db.get(), SQLITE_LIMIT_LENGTH, -1));
    for (const STSqliteColumnPlan& column : table.columns)
        shape.columns.push_back({column.pColumn, column.nStoreIndex, column.nCodePage, column.strName, column.bInKey});
    return shape;
}

bool CWriteRun::WriteTable(STSqliteTablePlan& table, const STSqliteShape& shape, CWorkerPool* pool,
                           CSqliteParts* parts, size_t partsTable) {
    const std::string shown = Shown(table.entry);
    if (table.columns.empty()) {
        Note("table " + shown + " is left out: it has no column that holds values");
        return true;
    }
    std::string why;
    const EStoreOpen opened = CheckRecordStore(*table.entry.pTable, &why);
    if (opened == EStoreOpen::kUnreadable) {
        Note(UnreadableTableNote(shown, why));
        return true;
    }
    table.entry.pTable->ResetUndecodedValues();
    g_saveMeter.SetTable(table.entry.QualifiedName());
    if (!Exec("BEGIN") || !Exec(CreateTableText(table, table.strName))) return false;
    CSqliteInserter inserter(m_db.get(), table, shape, m_notes, false,
                             [this] { return m_names.Unique("_tarnwick_rebuild"); }, m_pGrowth.get());
    if (!inserter.Prepare()) return Fail(inserter.GetError());
    uint64_t undecoded = 0, trailing = 0;
    if (opened == EStoreOpen::kOpened) {
        uint64_t from = 0;
        if (parts) {
            if (!Exec("COMMIT")) return false;
            if (!parts->CopyIn(partsTable, m_db.get(), inserter, m_notes, &from, &undecoded, &trailing, &why))
                return Fail(why);
            if (!Exec("BEGIN")) return false;
        }
        if (from != UINT64_MAX &&
            !InsertRows(inserter, shown, table.entry.pTable->m_strRecordStorePath, from, UINT64_MAX, pool))
            return false;
    }
    undecoded += inserter.GetUndecoded();
    trailing += inserter.GetTrailing();
    for (uint64_t i = 0; i < undecoded; ++i) table.entry.pTable->AddUndecodedValue();
    if (trailing > 0)
        Note("table " + shown + ": the last " + std::to_string(trailing) +
             " bytes of its record store do not make a whole row and are left out");
    inserter.Close();
    return Exec("COMMIT");
}

bool CWriteRun::WriteObjects(const std::vector<STSqliteTablePlan>& tables) {
    if (!Exec("BEGIN") || !Exec(std::string("CREATE TABLE ") + kObjectsTable +
                                " (\"schema\" TEXT, \"name\" TEXT, \"type\" TEXT, \"parent\" TEXT, \"text\" TEXT)"))
        return false;
    UniqueSqliteStatement insert;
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
        for (const STSqliteTablePlan& table : tables)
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
    for (const STSqliteTablePlan& table : tables) {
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
    UniqueSqliteStatement insert;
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
    if (!m_pending.Create(target, ".part", &why)) return fail(why);
    m_pGrowth = std::make_unique<CFileGrowth>(m_pending.GetPath());
    // The cache holds the pages of the keys that a table's rows go into.
    m_db = OpenSqliteForBuilding(m_pending.GetPath(), 131072, &why);
    if (!m_db) return fail(why);

    std::vector<STSqliteTablePlan> tables = PlanTables();
    uint64_t storeBytes = 0;
    for (const STSqliteTablePlan& table : tables) storeBytes += CSaveMeter::RecordStoreBytes(*table.entry.pTable);
    g_saveMeter.Begin(storeBytes);
    // This thread inserts the rows (a large table's other shares go in on threads of their own,
    // see SqliteParts.h); the converters turn chunks of them into bound values.
    std::vector<names::STExportTable> plan;
    for (const STSqliteTablePlan& table : tables) plan.push_back(table.entry);
    const unsigned converters = ConverterCountFor(plan, CSqlScriptManager::GetDataWorkers());
    CWorkerPool pool(ConverterThreads(), converters, 2 * converters + 2);
    // Declared after the pool: the parts' builders convert on it until they are stopped.
    CSqliteParts parts(target, &pool, m_nPartBytes);
    std::vector<STSqliteShape> shapes;
    std::vector<size_t> partsTables(tables.size(), SIZE_MAX);
    for (size_t i = 0; i < tables.size(); ++i) {
        shapes.push_back(ShapeOf(tables[i]));
        std::string why;
        if (!tables[i].columns.empty() && CheckRecordStore(*tables[i].entry.pTable, &why) == EStoreOpen::kOpened &&
            parts.Suits(tables[i], CSaveMeter::RecordStoreBytes(*tables[i].entry.pTable)))
            partsTables[i] = parts.Add(tables[i], shapes[i]);
    }
    parts.Start(PartBuilderCount());
    CProgressWindow* progress = m_pContainer->m_pSaveProgressWnd;
    if (progress) progress->SetRange(0, static_cast<int32_t>(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        if (progress) progress->SetPos(static_cast<int32_t>(i));
        if (IsSavingStopped()) return fail("saving was stopped");
        if (!WriteTable(tables[i], shapes[i], &pool, partsTables[i] == SIZE_MAX ? nullptr : &parts, partsTables[i]))
            return fail(m_strError);
    }
    if (progress) progress->SetPos(static_cast<int32_t>(tables.size()));
    if (!WriteObjects(tables) || !WriteReport(report)) return fail(m_strError);
    if (IsSavingStopped()) return fail("saving was stopped");
    if (sqlite3_close(m_db.release()) != SQLITE_OK) return fail("the database could not be closed");
    if (!m_pending.Publish(target, &why)) return fail(why);
    return true;
}

}  // namespace

CSqliteOutput::CSqliteOutput(CSqlDataContainer* container)
    : m_pContainer(container), m_nPartBytes(CSqliteParts::kDefaultPartBytes) {}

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
        return CWriteRun(m_pContainer, m_notes, m_nPartBytes).Run(target, m_report, error);
    } catch (const std::exception& e) {
        if (error) *error = "cannot write the SQLite database " + target + ": " + e.what();
    } catch (...) {
        if (error) *error = "cannot write the SQLite database " + target;
    }
    return false;
}
