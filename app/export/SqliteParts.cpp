#include "export/SqliteParts.h"

#include <algorithm>

#include "export/RowChunks.h"
#include "export/SaveMeter.h"
#include "export/SavingState.h"
#include "export/WorkerPool.h"

namespace tarnwick {

namespace {

// Record store bytes a share takes at the least: a part costs its file, its thread and its copy.
constexpr uint64_t kShareBytes = 32u << 20;
// The database's thread copies every part in: beyond a few parts it is the copies that take the
// time, and the converters need the cores.
constexpr size_t kMostShares = 4;
// A part's rows only go in at its end: the path of pages they take needs no large cache.
constexpr int64_t kPartCacheKib = 16 << 10;

// The threads that build parts, kept for the process as the converters are.
CThreadSet& PartThreads() {
    static CThreadSet threads;
    return threads;
}

bool IsRowidKey(const STSqliteTablePlan& table) {
    return table.primaryKey.size() == 1 &&
           table.columns[table.primaryKey[0]].eAffinity == portable::EAffinity::kInteger;
}

// Where the first row at or after each target starts (in order; fewer at the store's end).
std::vector<uint64_t> RowStartsNear(const std::u16string& recordStore, size_t columns,
                                    const std::vector<uint64_t>& targets) {
    std::vector<uint64_t> starts;
    CRowChunks chunks(recordStore, columns);
    STRowChunk chunk;
    while (starts.size() < targets.size() && !IsSavingStopped() && chunks.Next(&chunk))
        if (chunk.nOffset >= targets[starts.size()] && (starts.empty() || chunk.nOffset > starts.back()))
            starts.push_back(chunk.nOffset);
    return starts;
}

}  // namespace

size_t CSqliteParts::ShareCount(const STSqliteTablePlan& table, uint64_t storeBytes) {
    if (!table.primaryKey.empty() && !IsRowidKey(table)) return 1;
    return static_cast<size_t>(std::clamp<uint64_t>(storeBytes / kShareBytes, 1, kMostShares));
}

CSqliteParts::CSqliteParts(std::string target, const STSqliteTablePlan& table, const STSqliteShape& shape,
                           std::u16string recordStore, CWorkerPool* pool)
    : m_strTarget(std::move(target)),
      m_table(table),
      m_declared(table),
      m_strCreate(CreateTableText(table, table.strName)),
      m_shape(shape),
      m_strRecordStore(std::move(recordStore)),
      m_pPool(pool) {}

CSqliteParts::~CSqliteParts() {
    m_bCancelled = true;
    for (auto& part : m_parts)
        if (part->result.valid()) part->result.wait();
}

bool CSqliteParts::Start(size_t shares, uint64_t* firstEnd, std::string* why) {
    *firstEnd = UINT64_MAX;
    const uint64_t storeBytes = CSaveMeter::RecordStoreBytes(*m_table.entry.pTable);
    std::vector<uint64_t> targets;
    for (size_t k = 1; k < shares; ++k) targets.push_back(storeBytes / shares * k);
    const std::vector<uint64_t> starts = RowStartsNear(m_strRecordStore, m_shape.nStoreColumns, targets);
    if (starts.empty()) return true;
    *firstEnd = starts.front();
    for (size_t k = 0; k < starts.size(); ++k) {
        auto part = std::make_unique<STPart>();
        part->nBegin = starts[k];
        part->nEnd = k + 1 < starts.size() ? starts[k + 1] : UINT64_MAX;
        if (!part->file.Create(m_strTarget, ".part" + std::to_string(k + 1), why)) return false;
        m_parts.push_back(std::move(part));
    }
    PartThreads().SetThreadCount(m_parts.size());
    for (auto& part : m_parts) {
        const STPart* p = part.get();
        part->result = PartThreads().Submit([this, p] { return Build(*p); });
    }
    return true;
}

CSqliteParts::STPartResult CSqliteParts::Build(const STPart& part) const {
    STPartResult result;
    std::string why;
    UniqueSqliteDatabase db = OpenSqliteForBuilding(part.file.GetPath(), kPartCacheKib, &why);
    if (!db || !SqliteExec(db.get(), "BEGIN", &why) || !SqliteExec(db.get(), m_strCreate, &why)) return result;
    // A strict inserter changes none of its plan; the copy is this thread's own all the same.
    STSqliteTablePlan table = m_declared;
    CSqliteInserter inserter(db.get(), table, m_shape, result.notes, true, [] { return std::string(); }, nullptr);
    inserter.SetCancel(&m_bCancelled);
    int readError = 0;
    if (!inserter.Prepare() || !inserter.InsertRows(m_strRecordStore, part.nBegin, part.nEnd, m_pPool, &readError))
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

bool CSqliteParts::CopyPart(sqlite3* db, const STPart& part, std::string* why) const {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "ATTACH ?1 AS _tarnwick_part", -1, &raw, nullptr);
    UniqueSqliteStatement attach(raw);
    if (!attach || sqlite3_bind_text(attach.get(), 1, part.file.GetPath().c_str(), -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(attach.get()) != SQLITE_DONE) {
        *why = std::string("cannot open a part of table ") + m_shape.strShown + ": " + sqlite3_errmsg(db);
        return false;
    }
    attach.reset();
    const std::string name = SqliteQuote(m_table.strName);
    const bool copied = SqliteExec(db, "BEGIN", why) &&
                        SqliteExec(db, "INSERT INTO main." + name + " SELECT * FROM _tarnwick_part." + name, why) &&
                        SqliteExec(db, "COMMIT", why);
    std::string detached;
    return SqliteExec(db, "DETACH _tarnwick_part", &detached) && copied;
}

bool CSqliteParts::CopyIn(sqlite3* db, CSqliteInserter& first, std::vector<std::string>& notes, uint64_t* restFrom,
                          uint64_t* undecoded, uint64_t* trailing, std::string* why) {
    *restFrom = m_parts.empty() ? UINT64_MAX : m_parts.front()->nBegin;
    // Rows that dropped a constraint changed the table: the parts were made for the one before.
    if (m_parts.empty() || CreateTableText(m_table, m_table.strName) != m_strCreate) return true;
    for (auto& part : m_parts) {
        *restFrom = part->nBegin;
        STPartResult result = part->result.get();
        const bool keysRise = !result.bAnyKey || !first.HasKey() || result.nFirstKey > first.GetLargestKey();
        if (!result.bWhole || !keysRise || IsSavingStopped()) break;
        if (!CopyPart(db, *part, why)) return false;
        part->file.Remove();
        notes.insert(notes.end(), result.notes.begin(), result.notes.end());
        if (result.bAnyKey) first.TakeLargestKey(result.nLargestKey);
        *undecoded += result.nUndecoded;
        *trailing += result.nTrailing;
        *restFrom = UINT64_MAX;
    }
    m_bCancelled = true;
    return true;
}

}  // namespace tarnwick
