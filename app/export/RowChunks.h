#pragma once
// A table's record store cut into chunks of whole rows, so that the outputs convert the chunks
// on the converters while the table's own thread writes the results in their order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/ExportNames.h"
#include "export/SavingState.h"
#include "export/WorkerPool.h"

namespace tarnwick {

// Record store bytes per chunk, and the long-value bytes its rows may name: a chunk's result
// stays in memory until the chunks before it are written.
inline constexpr size_t kChunkStoreBytes = 128u << 10;
inline constexpr uint64_t kChunkLongBytes = 512u << 10;

// The end of the whole row that starts at p, and the bytes of the long values it names; false
// when [p, end) does not hold the whole row.
bool FindRowEnd(const uint8_t* p, const uint8_t* end, size_t columns, const uint8_t** rowEnd, uint64_t* longBytes);

struct STRowChunk {
    const uint8_t* pBegin = nullptr;
    const uint8_t* pEnd = nullptr;  // valid until the next chunk is cut
    uint64_t nLongBytes = 0;        // of the long values its rows name
    uint64_t nRows = 0;             // whole rows
    uint64_t nOffset = 0;           // of its first byte in the record store
    size_t GetSize() const { return static_cast<size_t>(pEnd - pBegin); }
    // Rows at least as large as kChunkLongBytes come alone, so that they are converted
    // straight into the output rather than held in memory.
    bool IsLarge() const { return nLongBytes >= kChunkLongBytes; }
};

// A record store file read in large blocks and cut into chunks of whole rows: all of it, or the
// rows of [begin, end) (where a row starts, and the start of a later row or past the end).
class CRowChunks {
public:
    CRowChunks(const std::u16string& path, size_t columns, uint64_t begin = 0, uint64_t end = UINT64_MAX);
    ~CRowChunks();
    CRowChunks(const CRowChunks&) = delete;
    CRowChunks& operator=(const CRowChunks&) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    // The errno of a failed read (Next is false then), 0 otherwise.
    int GetError() const { return m_nError; }

    // The next chunk: whole rows, or at the end of the file what is left of a row cut short.
    // False at the end, or when the file cannot be read.
    bool Next(STRowChunk* chunk);

private:
    bool Refill();

    int m_fd = -1;
    int m_nError = 0;
    size_t m_nColumns;
    std::vector<uint8_t> m_buffer;
    size_t m_nStart = 0;
    size_t m_nFill = 0;
    uint64_t m_nOffset = 0;
    uint64_t m_nEnd = UINT64_MAX;
    bool m_bEnded = false;
};

// The converters every output shares (kept for the process, see CThreadSet).
CThreadSet& ConverterThreads();
// How many converters a save of these tables keeps busy: no more than the tables have chunks,
// and none at all for a few small tables, where starting threads costs more than their rows.
unsigned ConverterCountFor(const std::vector<names::STExportTable>& plan, unsigned workers);

// Converts every chunk of a table's rows and uses the results in the chunks' order, until
// use or convertHere says to end (false) or the saving is stopped. makeJob(chunk) gives the
// job that converts a copy of the chunk's bytes on the pool; a chunk of large values, and
// every chunk without a pool, is handed to convertHere(chunk) on this thread instead, once
// the results before it are used. False when it ended early.
template <class TResult, class FMakeJob, class FHere, class FUse>
bool ConvertInOrder(CRowChunks& chunks, CWorkerPool* pool, FMakeJob makeJob, FHere convertHere, FUse use) {
    std::optional<CChunkQueue<TResult>> queue;
    if (pool && pool->GetThreadCount() > 0) queue.emplace(*pool);
    bool going = true;
    // The results after the end are waited for (their jobs refer to the caller) and dropped.
    auto take = [&](TResult result) {
        if (going) going = use(std::move(result));
    };
    STRowChunk chunk;
    while (going && !IsSavingStopped() && chunks.Next(&chunk)) {
        if (!queue || chunk.IsLarge()) {
            if (queue) queue->UseAll(take);
            if (going) going = convertHere(chunk);
            continue;
        }
        queue->Push(makeJob(chunk), take);
    }
    if (queue) queue->UseAll(take);
    return going && !IsSavingStopped();
}

}  // namespace tarnwick
