#pragma once
// The rows of large tables go into the SQLite database faster than one thread inserts them:
// while the database's thread writes, builder threads cut the tables' record stores into parts
// of whole rows and insert each part into a database file of its own beside it, and the
// database's thread copies the parts in, in their order, by SQLite's transfer of whole rows
// (INSERT INTO ... SELECT * from a table of the same shape copies its records without decoding
// them: about twice as fast as inserting them).
//
// The table is the one its rows inserted one by one give. Only a rowid table without an index
// whose key, if it has one, is one integer column (the row id) is written so: rows copied in
// then keep their keys, or take the next row ids, as rows inserted one by one do. A part is
// copied in only while no row of it would drop a constraint and its keys are larger than every
// one before them (see CSqliteInserter's strict mode); from the first part that is not, its rows
// and all after them are inserted one by one by the database's thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/SqliteBuildFile.h"
#include "export/SqliteTable.h"

class CWorkerPool;

namespace tarnwick {

class CSqliteParts {
public:
    // Bytes of a part, its record store bytes and the long values its rows name: enough rows
    // that a copy's own cost (attaching the file, a transaction) is small beside theirs, few
    // enough that the first part is soon there to copy and the parts built ahead take little disk.
    static constexpr uint64_t kDefaultPartBytes = 16u << 20;

    // The parts' files go beside target; their rows are converted on the pool; a part takes
    // partBytes of rows and their long values, or one chunk of rows where it is larger (0: no
    // table is built in parts).
    CSqliteParts(std::string target, CWorkerPool* pool, uint64_t partBytes);
    // Stops the parts still being built, waits for the builders and removes the parts' files.
    ~CSqliteParts();
    CSqliteParts(const CSqliteParts&) = delete;
    CSqliteParts& operator=(const CSqliteParts&) = delete;

    // Whether the table's rows are built in parts: a table of more than a part of a shape whose
    // parts copy in as they are.
    bool Suits(const STSqliteTablePlan& table, uint64_t storeBytes) const;

    // Before Start, in the order the tables are written: a table whose rows go in by parts, as
    // it is declared before any row. Its number for CopyIn.
    size_t Add(const STSqliteTablePlan& table, const STSqliteShape& shape);
    // Begins building the parts, on this many threads.
    void Start(size_t builders);
    // Copies the table's parts into db (the table made, inside no transaction) in order, while
    // they stand for their rows; inserter is the database's for the table, whose keys so far
    // grow with each part. *restFrom: where the rows still to be inserted one by one start in
    // the record store (UINT64_MAX when every part was copied in). The parts' notes join
    // notes, their undecoded values and trailing bytes the counts. False, with *why, when a
    // copy failed.
    bool CopyIn(size_t table, sqlite3* db, CSqliteInserter& inserter, std::vector<std::string>& notes,
                uint64_t* restFrom, uint64_t* undecoded, uint64_t* trailing, std::string* why);

private:
    struct STPartResult {
        bool bWhole = false;  // every row of the part went into its file
        std::vector<std::string> notes;
        bool bAnyKey = false;
        int64_t nFirstKey = 0;
        int64_t nLargestKey = 0;
        uint64_t nUndecoded = 0;
        uint64_t nTrailing = 0;
    };
    enum class EState { kListed, kBuilding, kBuilt, kSkipped };
    struct STTable {
        STSqliteTablePlan plan;
        STSqliteShape shape;
        std::string strCreate;
        std::atomic<bool> bDropped{false};  // its parts are not wanted any more
        bool bListed = false;               // every part of it is listed
        size_t nFirst = 0;                  // its first part's place in m_parts
        size_t nCount = 0;
    };
    struct STPart {
        size_t nTable = 0;
        uint64_t nBegin = 0;
        uint64_t nEnd = 0;
        CSqliteBuildFile file;
        EState eState = EState::kListed;
        STPartResult result;
    };

    void ListParts();
    void ListTableParts();
    void AddPart(size_t table, uint64_t begin, uint64_t end);
    void BuildParts();
    STPartResult Build(STPart& part) const;
    bool CopyPart(sqlite3* db, const STTable& table, const STPart& part, std::string* why) const;
    // Waits for the table's part k to be built, or for the table to have no part k (nullptr).
    STPart* WaitForPart(const STTable& table, size_t k);
    // The table's parts are done with: the window of parts built ahead moves past them.
    void Leave(STTable& table);

    std::string m_strTarget;
    CWorkerPool* m_pPool;
    uint64_t m_nPartBytes;
    std::vector<std::unique_ptr<STTable>> m_tables;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<STPart>> m_parts;  // in the order they are copied in
    size_t m_nNextToBuild = 0;
    size_t m_nCopied = 0;  // parts before this one are done with
    size_t m_nAhead = 0;   // parts built ahead of the copies at the most
    bool m_bListed = false;
    std::atomic<bool> m_bClosing{false};
    std::vector<std::future<void>> m_jobs;
};

}  // namespace tarnwick
