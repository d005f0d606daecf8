// The copies of live rows among a table's stored deleted rows, told by their values: an old
// copy an update left has other bytes than its row (a long value rewritten alike, stale bytes
// under a NULL, a record written before a column was added) and the same values.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "api/EngineFlags.h"
#include "catalog/StorageTypes.h"
#include "platform/TextCodec.h"
#include "records/DeletedRowScanner.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

using namespace ferrox;

namespace {

// What of a column's stored bytes the outputs write: a bit column's byte holds the other bit
// columns too.
enum class EWritten : uint8_t { kBytes, kBit, kWideText };

struct STCompared {
    EWritten eWritten = EWritten::kBytes;
    uint8_t nBitPos = 0;
    int32_t nOrder = 0;  // its bit in the null bitmap: a record with fewer columns lacks it
};

std::vector<STCompared> ComparedColumns(const CSqlTable& table) {
    std::vector<STCompared> columns;
    for (const CSqlColumn* c = table.m_pColumnList ? table.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext) {
        STCompared compared;
        compared.nOrder = c->GetColOrder();
        compared.nBitPos = c->GetBitPos();
        switch (c->GetDataType()) {
        case xtype::kBit: compared.eWritten = EWritten::kBit; break;
        case xtype::kNChar:
        case xtype::kNVarChar:
        case xtype::kNText: compared.eWritten = EWritten::kWideText; break;
        default: break;
        }
        columns.push_back(compared);
    }
    return columns;
}

// The bytes of a value the outputs turn into its text: an odd last byte of a UTF-16 value is
// half a character, which no output writes.
size_t WrittenLength(const STCompared& column, const uint8_t* bytes, size_t size) {
    return column.eWritten == EWritten::kWideText ? size & ~size_t(1) : size;
}

// A row's values as the outputs write them, of the columns a record of `columns` columns holds
// (the others were added after it was written); long values by their bytes.
uint64_t RowHash(const std::vector<STStoreEntry>& row, const std::vector<STCompared>& compared, int32_t columns,
                 std::vector<uint8_t>& scratch) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
        hash ^= size;
        hash *= 1099511628211ull;
    };
    for (size_t i = 0; i < compared.size() && i < row.size(); ++i) {
        const STCompared& column = compared[i];
        if (column.nOrder > columns) continue;
        const STStoreEntry& e = row[i];
        const uint8_t kind = e.IsNull() ? 0 : 1;
        mix(&kind, 1);
        if (e.IsNull()) continue;
        const uint8_t* bytes = e.payload.data();
        size_t size = e.payload.size();
        if (e.IsLongValue()) {
            e.ReadLongValue(scratch);
            bytes = scratch.data();
            size = scratch.size();
        }
        if (column.eWritten == EWritten::kBit) {
            const uint8_t bit = size ? uint8_t((bytes[0] >> column.nBitPos) & 1) : 0;
            mix(&bit, 1);
        } else {
            mix(bytes, WrittenLength(column, bytes, size));
        }
    }
    return hash;
}

}  // namespace

bool CDeletedRowScanner::DropLiveCopies(CSqlTable* table, const CSqlTable* liveTable) {
    STDeletedRows& rows = table->GetDeletedRows();
    if (!liveTable) liveTable = table;
    if (rows.strStorePath.empty() || liveTable->m_strRecordStorePath.empty() || liveTable->GetRecords() == 0) return true;
    const std::vector<STCompared> compared = ComparedColumns(*table);
    const size_t n = compared.size();
    int32_t allColumns = 0;
    for (const STCompared& c : compared) allColumns = std::max(allColumns, c.nOrder);
    // The column count each stored row's record had, in the store's order; the live rows are
    // compared over the columns of every count the stored rows have.
    auto countOf = [&](size_t stored) {
        return stored < m_storedColumns.size() ? std::min<int32_t>(m_storedColumns[stored], allColumns) : allColumns;
    };
    std::unordered_map<int32_t, std::unordered_set<uint64_t>> live;
    live[allColumns];
    for (size_t i = 0; i < m_storedColumns.size(); ++i) live[countOf(i)];
    std::vector<STStoreEntry> row;
    std::vector<uint8_t> scratch;
    {
        CRecordStoreReader reader;
        if (!reader.Open(liveTable->m_strRecordStorePath)) return true;
        while (reader.ReadRow(n, row)) {
            if (IsStopRequested()) return false;
            for (auto& [columns, hashes] : live) hashes.insert(RowHash(row, compared, columns, scratch));
        }
    }
    auto isCopy = [&](size_t stored) {
        const int32_t columns = countOf(stored);
        return live[columns].count(RowHash(row, compared, columns, scratch)) != 0;
    };
    // Read once to see whether anything is to go; most tables keep every row.
    bool any = false;
    {
        CRecordStoreReader reader;
        if (!reader.Open(rows.strStorePath)) return true;
        for (size_t stored = 0; !any && reader.ReadRow(n + 1, row); ++stored) any = isCopy(stored);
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
    for (size_t stored = 0; reader.ReadRow(n + 1, row); ++stored) {
        if (IsStopRequested()) break;
        if (isCopy(stored)) {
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
