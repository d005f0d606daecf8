#include "export/SqliteParts.h"

#include <algorithm>
#include <chrono>

#include "catalog/SqlTable.h"
#include "export/RowChunks.h"
#include "export/SaveMeter.h"
#include "export/SavingState.h"
#include "export/WorkerPool.h"

namespace tarnwick {

namespace {

// A part's rows only go in at its end: the path of pages they take needs no large cache.
constexpr int64_t kPartCacheKib = 16 << 10;
// A part's file mapped while it is copied in, as far as this: a part of a row whose long values
// alone are larger is read through the page cache past it, and the pages mapped count as the
// process's memory until the part is detached.
constexpr uint64_t kPartMapBytes = 64u << 20;
// Parts built ahead of the copies for each builder: their files wait on the disk.
constexpr size_t kAheadPerBuilder = 2;
// A table's first part takes this share of a part's bytes (each after it twice as many, up to a part's).
constexpr uint64_t kFirstPartShare = 16;
// A stop is looked at this often by a thread that waits for a part.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

// The threads that list and build parts, kept for the process as the converters are.
CThreadSet& PartThreads() {
    static CThreadSet threads;
    return threads;
}

bool IsRowidKey(const STSqliteTablePlan& table) {
    return table.primaryKey.size() == 1 &&
           table.columns[table.primaryKey[0]].eAffinity == portable::EAffinity::kInteger;
}

}  // namespace

bool CSqliteParts::Suits(const STSqliteTablePlan& table, uint64_t storeBytes) const {
    return m_nPartBytes > 0 && storeBytes >= m_nPartBytes && (table.primaryKey.empty() || IsRowidKey(table));
}

CSqliteParts::CSqliteParts(std::string target, CWorkerPool* pool, uint64_t partBytes)
    : m_strTarget(std::move(target)), m_pPool(pool), m_nPartBytes(partBytes) {}

CSqliteParts::~CSqliteParts() {
    m_bClosing = true;
    for (auto& table : m_tables) table->bDropped = true;
    m_changed.notify_all();
    for (auto& job : m_jobs) job.wait();
}

size_t CSqliteParts::Add(const STSqliteTablePlan& table, const STSqliteShape& shape) {
    auto entry = std::make_unique<STTable>();
    entry->plan = table;
    entry->shape = shape;
    entry->strCreate = CreateTableText(table, table.strName);
    m_tables.push_back(std::move(entry));
    return m_tables.size() - 1;
}

void CSqliteParts::Start(size_t builders) {
    if (m_tables.empty()) return;
    builders = std::max<size_t>(builders, 1);
    m_nAhead = kAheadPerBuilder * builders;
    PartThreads().SetThreadCount(builders + 1);
    m_jobs.push_back(PartThreads().Submit([this] { ListParts(); }));
    for (size_t i = 0; i < builders; ++i) m_jobs.push_back(PartThreads().Submit([this] { BuildParts(); }));
}

void CSqliteParts::AddPart(size_t table, uint64_t begin, uint64_t end) {
    auto part = std::make_unique<STPart>();
    part->nTable = table;
    part->nBegin = begin;
    part->nEnd = end;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_parts.push_back(std::move(part));
        ++m_tables[table]->nCount;
    }
    m_changed.notify_all();
}

// Cuts each table's record store where rows start, a part every m_nPartBytes; a store that cannot
// be read to its end leaves its last part to find out, as the rows inserted one by one would.
void CSqliteParts::ListParts() {
    try {
        ListTableParts();
    } catch (...) {
        // The parts listed are built; the rows after them are inserted one by one.
    }
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& table : m_tables) table->bListed = true;
    m_bListed = true;
    m_changed.notify_all();
}

void CSqliteParts::ListTableParts() {
    for (size_t t = 0; t < m_tables.size(); ++t) {
        STTable& table = *m_tables[t];
        {
            std::lock_guard<std::mutex> lock(m_lock);
            table.nFirst = m_parts.size();
        }
        CRowChunks chunks(table.plan.entry.pTable->m_strRecordStorePath, table.shape.nStoreColumns);
        STRowChunk chunk;
        uint64_t start = 0;
        // The bytes of the part so far: its rows' and the long values they name, which its file
        // holds too (a table of large values would otherwise give parts of gigabytes).
        uint64_t bytes = 0;
        // The first parts are small and grow to the full size: the first one to copy is there
        // soon, and the builders are soon each at one of their own.
        uint64_t size = std::max<uint64_t>(m_nPartBytes / kFirstPartShare, 1);
        bool any = false;
        while (!table.bDropped && !IsSavingStopped() && chunks.Next(&chunk)) {
            any = true;
            if (bytes >= size) {
                AddPart(t, start, chunk.nOffset);
                start = chunk.nOffset;
                bytes = 0;
                size = std::min(2 * size, m_nPartBytes);
            }
            bytes += chunk.GetSize() + chunk.nLongBytes;
        }
        if (any || !chunks.IsOpen() || chunks.GetError() != 0) AddPart(t, start, UINT64_MAX);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            table.bListed = true;
        }
        m_changed.notify_all();
    }
}

void CSqliteParts::BuildParts() {
    for (;;) {
        STPart* part = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            const auto ready = [&] {
                return m_bClosing || (m_nNextToBuild < m_parts.size() && m_nNextToBuild < m_nCopied + m_nAhead) ||
                       (m_bListed && m_nNextToBuild >= m_parts.size());
            };
            while (!ready() && !IsSavingStopped()) m_changed.wait_for(lock, kStopPoll);
            if (m_bClosing || IsSavingStopped() || m_nNextToBuild >= m_parts.size()) return;
            part = m_parts[m_nNextToBuild++].get();
            part->eState = m_tables[part->nTable]->bDropped ? EState::kSkipped : EState::kBuilding;
        }
        if (part->eState == EState::kBuilding) {
            STPartResult result;
            // A part that fails in any way is inserted one by one, where the failure is reported.
            try {
                result = Build(*part);
            } catch (...) {
                result = STPartResult();
            }
            std::lock_guard<std::mutex> lock(m_lock);
            part->result = std::move(result);
            part->eState = EState::kBuilt;
        }
        m_changed.notify_all();
    }
}

CSqliteParts::STPartResult CSqliteParts::Build(STPart& part) const {
    STPartResult result;
    const STTable& table = *m_tables[part.nTable];
    std::string why;
    if (!part.file.Create(m_strTarget, ".part", &why)) return result;
    UniqueSqliteDatabase db = OpenSqliteForBuilding(part.file.GetPath(), kPartCacheKib, &why);
    if (!db || !SqliteExec(db.get(), "BEGIN", &why) || !SqliteExec(db.get(), table.strCreate, &why)) return result;
    // A strict inserter changes none of its plan; the copy is this thread's own all the same.
    STSqliteTablePlan plan = table.plan;
    CFileGrowth growth(part.file.GetPath());
    CSqliteInserter inserter(db.get(), plan, table.shape, result.notes, true, [] { return std::string(); }, &growth);
    inserter.SetCancel(&table.bDropped);
    int readError = 0;
    if (!inserter.Prepare() ||
        !inserter.InsertRows(plan.entry.pTable->m_strRecordStorePath, part.nBegin, part.nEnd, m_pPool, &readError))
        return result;
    inserter.Close();
    if (!SqliteExec(db.get(), "COMMIT", &why) || sqlite3_close(db.release()) != SQLITE_OK) return result;
    result.bWhole = true;
    result.bAnyKey = inserter.HasKey();
    result.nFirstKey = inserter.GetFirstKey();
    result.nLargestKey = inserter.GetLargestKey();
    result.nUndecoded = inserter.GetUndecoded();
    result.nTrailing = inserter.GetTrailing();
    return result;
}

bool CSqliteParts::CopyPart(sqlite3* db, const STTable& table, const STPart& part, std::string* why) const {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "ATTACH ?1 AS _tarnwick_part", -1, &raw, nullptr);
    UniqueSqliteStatement attach(raw);
    if (!attach || sqlite3_bind_text(attach.get(), 1, part.file.GetPath().c_str(), -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(attach.get()) != SQLITE_DONE) {
        *why = "cannot open a part of table " + table.shape.strShown + ": " + sqlite3_errmsg(db);
        return false;
    }
    attach.reset();
    const std::string name = SqliteQuote(table.plan.strName);
    // The part is read once, page after page: mapped, its pages are not copied into a cache.
    const bool copied = SqliteExec(db, "PRAGMA _tarnwick_part.mmap_size = " + std::to_string(kPartMapBytes), why) &&
                        SqliteExec(db, "BEGIN", why) &&
                        SqliteExec(db, "INSERT INTO main." + name + " SELECT * FROM _tarnwick_part." + name, why) &&
                        SqliteExec(db, "COMMIT", why);
    std::string detached;
    return SqliteExec(db, "DETACH _tarnwick_part", &detached) && copied;
}

CSqliteParts::STPart* CSqliteParts::WaitForPart(const STTable& table, size_t k) {
    std::unique_lock<std::mutex> lock(m_lock);
    const auto ready = [&] {
        if (k < table.nCount) {
            const EState state = m_parts[table.nFirst + k]->eState;
            return state == EState::kBuilt || state == EState::kSkipped;
        }
        return table.bListed;
    };
    while (!ready() && !IsSavingStopped()) m_changed.wait_for(lock, kStopPoll);
    if (!ready() || k >= table.nCount) return nullptr;
    return m_parts[table.nFirst + k].get();
}

void CSqliteParts::Leave(STTable& table) {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!table.bListed && !IsSavingStopped()) m_changed.wait_for(lock, kStopPoll);
    // Parts built and not copied give their disk space back now, not at the end of the save.
    for (size_t k = 0; k < table.nCount; ++k)
        if (m_parts[table.nFirst + k]->eState == EState::kBuilt) m_parts[table.nFirst + k]->file.Remove();
    m_nCopied = std::max(m_nCopied, table.nFirst + table.nCount);
    lock.unlock();
    m_changed.notify_all();
}

bool CSqliteParts::CopyIn(size_t t, sqlite3* db, CSqliteInserter& inserter, std::vector<std::string>& notes,
                          uint64_t* restFrom, uint64_t* undecoded, uint64_t* trailing, std::string* why) {
    STTable& table = *m_tables[t];
    *restFrom = UINT64_MAX;
    for (size_t k = 0;; ++k) {
        STPart* part = WaitForPart(table, k);
        if (!part) {
            // A stop (the caller says so), or every part copied in.
            if (IsSavingStopped()) *restFrom = 0;
            break;
        }
        const STPartResult& result = part->result;
        const bool keysRise = !result.bAnyKey || !inserter.HasKey() || result.nFirstKey > inserter.GetLargestKey();
        if (part->eState != EState::kBuilt || !result.bWhole || !keysRise) {
            *restFrom = part->nBegin;
            table.bDropped = true;
            break;
        }
        if (!CopyPart(db, table, *part, why)) return false;
        part->file.Remove();
        notes.insert(notes.end(), result.notes.begin(), result.notes.end());
        if (result.bAnyKey) inserter.TakeLargestKey(result.nLargestKey);
        *undecoded += result.nUndecoded;
        *trailing += result.nTrailing;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_nCopied = std::max(m_nCopied, table.nFirst + k + 1);
        }
        m_changed.notify_all();
    }
    Leave(table);
    return true;
}

}  // namespace tarnwick
