// The copies of live rows among a table's stored deleted rows, told by their values: an old
// copy an update left has other bytes than its row (a long value rewritten alike) and the same
// values.
#include <unistd.h>

#include <unordered_set>

#include "api/EngineFlags.h"
#include "platform/TextCodec.h"
#include "records/DeletedRowScanner.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace ferrox;

namespace {

// A row's values, long values by their bytes.
uint64_t RowHash(const std::vector<STStoreEntry>& row, size_t n, std::vector<uint8_t>& scratch) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
        hash ^= size;
        hash *= 1099511628211ull;
    };
    for (size_t i = 0; i < n && i < row.size(); ++i) {
        const STStoreEntry& e = row[i];
        const uint8_t kind = e.IsNull() ? 0 : e.IsEmptyValue() ? 1 : 2;
        mix(&kind, 1);
        if (e.IsLongValue()) {
            e.ReadLongValue(scratch);
            mix(scratch.data(), scratch.size());
        } else {
            mix(e.payload.data(), e.payload.size());
        }
    }
    return hash;
}

}  // namespace

bool CDeletedRowScanner::DropLiveCopies(CSqlTable* table, const CSqlTable* liveTable) {
    STDeletedRows& rows = table->GetDeletedRows();
    if (!liveTable) liveTable = table;
    if (rows.strStorePath.empty() || liveTable->m_strRecordStorePath.empty() || liveTable->GetRecords() == 0) return true;
    const size_t n = static_cast<size_t>(table->m_pColumnList ? table->m_pColumnList->GetItemCount() : 0);
    std::vector<STStoreEntry> row;
    std::vector<uint8_t> scratch;
    std::unordered_set<uint64_t> live;
    {
        CRecordStoreReader reader;
        if (!reader.Open(liveTable->m_strRecordStorePath)) return true;
        while (reader.ReadRow(n, row)) {
            if (IsStopRequested()) return false;
            live.insert(RowHash(row, n, scratch));
        }
    }
    // Read once to see whether anything is to go; most tables keep every row.
    bool any = false;
    {
        CRecordStoreReader reader;
        if (!reader.Open(rows.strStorePath)) return true;
        while (!any && reader.ReadRow(n + 1, row)) any = live.count(RowHash(row, n, scratch)) != 0;
    }
    if (!any) return true;
    const std::u16string kept = CFileManager().GetWorkFilePath(u"");
    if (kept.empty()) return true;
    CRecordStoreWriter writer;
    table->AddLongValueFile(store::LongValuePath(kept));
    if (!writer.Open(kept)) {
        ::unlink(Utf16ToUtf8(kept).c_str());
        return true;
    }
    CRecordStoreReader reader;
    if (!reader.Open(rows.strStorePath)) return true;
    while (reader.ReadRow(n + 1, row)) {
        if (IsStopRequested()) break;
        if (live.count(RowHash(row, n, scratch))) {
            const std::string source(row[n].payload.begin(), row[n].payload.end());
            uint64_t& count = source == kGhostSource       ? rows.nGhost
                              : source == kFreedSlotSource ? rows.nFreedSlot
                                                           : rows.nFreedPage;
            if (count) --count;
            ++rows.nSameAsLive;
            continue;
        }
        for (const STStoreEntry& e : row) {
            if (e.IsLongValue()) {
                e.ReadLongValue(scratch);
                writer.AppendLongValue(scratch.data(), scratch.size());
            } else {
                writer.AppendEntry(e.nWord, e.payload.data());
            }
        }
    }
    const bool written = !writer.HasFailed() && writer.Close();
    reader.Close();
    const std::u16string old = rows.strStorePath;
    rows.strStorePath = kept;
    ::unlink(Utf16ToUtf8(old).c_str());
    ::unlink(Utf16ToUtf8(store::LongValuePath(old)).c_str());
    return written && !IsStopRequested();
}
