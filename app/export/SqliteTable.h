#pragma once
// One exported table as the SQLite output writes it: its plan (names, declared types, the
// constraints still declared), the SQL that makes and fills it, and the inserter that puts its
// converted rows into one connection's database in their order.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportNames.h"
#include "export/PortableValue.h"
#include "export/SqliteRows.h"
#include "records/LongValueFile.h"

class CSqlColumn;
class CWorkerPool;

namespace tarnwick {

struct STSqliteColumnPlan {
    const CSqlColumn* pColumn = nullptr;
    size_t nStoreIndex = 0;
    std::string strName;
    portable::EAffinity eAffinity = portable::EAffinity::kBlob;
    bool bNotNull = false;
    bool bInKey = false;
    uint32_t nCodePage = 0;
};

struct STSqliteTablePlan {
    names::STExportTable entry;
    std::string strName;
    std::vector<STSqliteColumnPlan> columns;
    std::vector<size_t> primaryKey;  // indexes into columns, in key order
    std::u16string strPrimaryKeyName;
};

std::string SqliteQuote(std::string_view name);
std::string CreateTableText(const STSqliteTablePlan& table, const std::string& name);

struct CloseSqliteDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeSqliteStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using UniqueSqliteDatabase = std::unique_ptr<sqlite3, CloseSqliteDatabase>;
using UniqueSqliteStatement = std::unique_ptr<sqlite3_stmt, FinalizeSqliteStatement>;

// Runs sql on the connection; false with SQLite's message in *why.
bool SqliteExec(sqlite3* db, const std::string& sql, std::string* why);
// Opens a database file for writing as the output builds its files: they have a temporary name
// until complete and are synced once at the end, so no sync per transaction and no journal (a
// file that is not whole is removed, never rolled back). The largest pages take the most rows
// per page written. cacheKib: the page cache, in KiB.
UniqueSqliteDatabase OpenSqliteForBuilding(const std::string& path, int64_t cacheKib, std::string* why);

// How much a database file grew since it was last looked at, for the save meter.
class CFileGrowth {
public:
    explicit CFileGrowth(std::string path) : m_strPath(std::move(path)) {}
    uint64_t Take();

private:
    std::string m_strPath;
    uint64_t m_nSize = 0;
};

// Puts a table's converted rows into one connection's database, in their order. A row that
// breaks a constraint the plan declares (NULL in a NOT NULL column or the key, a repeated key)
// drops that constraint: the table is rebuilt without it and the notes say so. A strict
// inserter (one writing a part of the table beside the database, see SqliteParts.h) changes
// nothing instead: such a row, or a key not larger than every one before it, ends its rows
// (IsAbandoned), so that what it wrote is what rows inserted one by one give.
class CSqliteInserter {
public:
    // uniqueName gives a table name the database does not hold yet (for a rebuild); growth
    // (when given) says how the database file grows, for the save meter.
    CSqliteInserter(sqlite3* db, STSqliteTablePlan& table, const STSqliteShape& shape, std::vector<std::string>& notes,
                    bool strict, std::function<std::string()> uniqueName, CFileGrowth* growth);
    CSqliteInserter(const CSqliteInserter&) = delete;
    CSqliteInserter& operator=(const CSqliteInserter&) = delete;

    bool Prepare();
    // Inserts the chunk's rows (a group of them waits for more, but never past the chunk: its
    // bytes are bound without a copy). False on a failure (GetError), a stop or an abandon.
    bool InsertChunk(const STSqliteChunk& chunk);
    // Converts the rows of [begin, end) of the table's record store on the pool (here, without
    // one) and inserts them in order. *readError: the errno of a store that could not be read.
    bool InsertRows(const std::u16string& recordStore, uint64_t begin, uint64_t end, CWorkerPool* pool,
                    int* readError);
    void Close();

    bool IsAbandoned() const { return m_bAbandoned; }
    const std::string& GetError() const { return m_strError; }
    uint64_t GetTrailing() const { return m_nTrailing; }
    uint64_t GetUndecoded() const { return m_nUndecoded; }
    // The keys written, where the key is one integer column.
    bool HasKey() const { return m_bAnyKey; }
    int64_t GetFirstKey() const { return m_nFirstKey; }
    int64_t GetLargestKey() const { return m_nLargestKey; }
    // Rows written elsewhere came before the next ones (a part copied in): their largest key.
    void TakeLargestKey(int64_t key);
    // While *cancel is raised, the rows end as abandoned (a strict inserter whose rows are no
    // longer wanted).
    void SetCancel(const std::atomic<bool>* cancel) { m_pCancel = cancel; }

private:
    bool Fail(const std::string& why);
    bool FailSqlite(const std::string& what);
    bool Abandon();
    bool PrepareStatement(const std::string& sql, UniqueSqliteStatement& statement);
    bool Rebuild();
    bool TakeRow(const STSqliteCell* row, bool* rebuild);
    bool Groupable(const STSqliteCell* row) const;
    bool InsertWaiting();
    bool InsertOne(const STSqliteCell* row);
    bool BindRow(sqlite3_stmt* insert, const STSqliteCell* row, int first);
    bool WriteBlobFiles(const STSqliteCell* row);
    void NoteKey(const STSqliteCell* row);
    void Note(std::string line) { m_notes.push_back(std::move(line)); }

    sqlite3* m_pDb;
    STSqliteTablePlan& m_table;
    const STSqliteShape& m_shape;
    std::vector<std::string>& m_notes;
    bool m_bStrict;
    std::function<std::string()> m_uniqueName;
    CFileGrowth* m_pGrowth;
    const std::atomic<bool>* m_pCancel = nullptr;
    CLongValueFile m_longValues;  // this thread's, for the rows it converts itself
    UniqueSqliteStatement m_one;
    UniqueSqliteStatement m_group;
    size_t m_nGroupRows = 0;
    std::vector<const STSqliteCell*> m_waiting;  // rows of the chunk being inserted
    const STSqliteChunk* m_pChunk = nullptr;
    bool m_bAnyKey = false;
    int64_t m_nFirstKey = 0;
    int64_t m_nLargestKey = 0;
    uint64_t m_nTrailing = 0;
    uint64_t m_nUndecoded = 0;
    bool m_bAbandoned = false;
    std::string m_strError;
};

}  // namespace tarnwick
