#pragma once
// A large table goes into the SQLite database on several threads: the database's own thread
// inserts the first share of its rows, while each other share is inserted at the same time into
// a database file of its own beside it (a part); the parts are then copied in, in their order,
// by SQLite's transfer of whole rows (INSERT INTO ... SELECT * from a table of the same shape
// copies its records without decoding them).
//
// The table is the one its rows inserted one by one give. Only a rowid table without an index
// whose key, if it has one, is one integer column (the row id) is written so: rows copied in
// then keep their keys, or take the next row ids, as rows inserted one by one do. A part is
// copied in only while no row of it would drop a constraint and its keys are larger than every
// one before them (see CSqliteInserter's strict mode); from the first part that is not, its rows
// and all after them are inserted one by one by the database's thread.
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "export/SqliteBuildFile.h"
#include "export/SqliteTable.h"

class CWorkerPool;

namespace tarnwick {

class CSqliteParts {
public:
    // How many shares the table's rows are written in: 1 (all by the database's thread) for a
    // small table or one whose parts could not be copied in as they are.
    static size_t ShareCount(const STSqliteTablePlan& table, uint64_t storeBytes);

    CSqliteParts(std::string target, const STSqliteTablePlan& table, const STSqliteShape& shape,
                 std::u16string recordStore, CWorkerPool* pool);
    // Stops the parts still being built, waits for them and removes their files.
    ~CSqliteParts();
    CSqliteParts(const CSqliteParts&) = delete;
    CSqliteParts& operator=(const CSqliteParts&) = delete;

    // Cuts the record store into shares where rows start and begins building every share but
    // the first; *firstEnd: where the first share ends (the store's end when the store is too
    // small to cut). False, with *why, when a part's file cannot be made.
    bool Start(size_t shares, uint64_t* firstEnd, std::string* why);
    // Once the first share is in the database (db, through first, inside no transaction):
    // copies the parts in, in order, while they stand for their rows. *restFrom: where the
    // rows still to be inserted start (UINT64_MAX when every part was copied in). The parts'
    // notes join notes, their undecoded values and trailing bytes the counts. False, with *why,
    // when a copy failed.
    bool CopyIn(sqlite3* db, CSqliteInserter& first, std::vector<std::string>& notes, uint64_t* restFrom,
                uint64_t* undecoded, uint64_t* trailing, std::string* why);

private:
    struct STPartResult {
        bool bWhole = false;  // every row of the share went into the part
        std::vector<std::string> notes;
        bool bAnyKey = false;
        int64_t nFirstKey = 0;
        int64_t nLargestKey = 0;
        uint64_t nUndecoded = 0;
        uint64_t nTrailing = 0;
    };
    struct STPart {
        uint64_t nBegin = 0;
        uint64_t nEnd = 0;
        CSqliteBuildFile file;
        std::future<STPartResult> result;
    };
    STPartResult Build(const STPart& part) const;
    bool CopyPart(sqlite3* db, const STPart& part, std::string* why) const;

    std::string m_strTarget;
    const STSqliteTablePlan& m_table;  // as the database's thread changes it
    // The table as it was declared before any row: the parts' (read by their threads while the
    // database's thread may change m_table).
    const STSqliteTablePlan m_declared;
    const std::string m_strCreate;
    const STSqliteShape& m_shape;
    std::u16string m_strRecordStore;
    CWorkerPool* m_pPool;
    std::atomic<bool> m_bCancelled{false};
    std::vector<std::unique_ptr<STPart>> m_parts;
};

}  // namespace tarnwick
