#include "export/RowChunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalog/SqlTable.h"
#include "export/WorkerPool.h"
#include "platform/TextCodec.h"
#include "records/RecordStoreFormat.h"

namespace tarnwick {

bool FindRowEnd(const uint8_t* p, const uint8_t* end, size_t columns, const uint8_t** rowEnd, uint64_t* longBytes) {
    uint64_t total = 0;
    for (size_t i = 0; i < columns; ++i) {
        if (end - p < 2) return false;
        const uint16_t lengthWord = static_cast<uint16_t>(p[0] | p[1] << 8);
        const uint16_t count = ferrox::store::PayloadSize(lengthWord);
        p += 2;
        if (end - p < count) return false;
        if (ferrox::store::IsLongValue(lengthWord)) {
            const ferrox::store::STLocation at = ferrox::store::DecodeLocation(p, count);
            if (at.nOffset != ferrox::store::kNoOffset) total += at.nLength;
        }
        p += count;
    }
    *rowEnd = p;
    *longBytes = total;
    return true;
}

CRowChunks::CRowChunks(const std::u16string& path, size_t columns, uint64_t begin, uint64_t end)
    : m_nColumns(columns), m_nOffset(begin), m_nEnd(end) {
    m_fd = ::open(ferrox::Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) m_nError = errno;
}

CRowChunks::~CRowChunks() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CRowChunks::Next(STRowChunk* chunk) {
    // A table without columns has no rows to cut.
    if (m_fd < 0 || m_nColumns == 0) return false;
    for (;;) {
        const uint8_t* base = m_buffer.data() + m_nStart;
        const uint8_t* limit = m_buffer.data() + m_nFill;
        const uint8_t* p = base;
        uint64_t total = 0;
        uint64_t rows = 0;
        while (static_cast<size_t>(p - base) < kChunkStoreBytes && total < kChunkLongBytes) {
            const uint8_t* rowEnd = nullptr;
            uint64_t rowLong = 0;
            if (!FindRowEnd(p, limit, m_nColumns, &rowEnd, &rowLong)) break;
            // A row of large values goes alone, so it can be written as it is converted.
            if (p != base && total + rowLong >= kChunkLongBytes) break;
            p = rowEnd;
            total += rowLong;
            ++rows;
        }
        if (p == base && !m_bEnded) {
            if (!Refill()) return false;
            continue;
        }
        if (p == base) p = limit;  // the end of the file: a row cut short, or nothing
        if (p == base) return false;
        chunk->pBegin = base;
        chunk->pEnd = p;
        chunk->nLongBytes = total;
        chunk->nRows = rows;
        chunk->nOffset = m_nOffset - (m_nFill - m_nStart);
        m_nStart = static_cast<size_t>(p - m_buffer.data());
        return true;
    }
}

// Moves what is left to the front and reads the next block behind it; false when the file
// cannot be read.
bool CRowChunks::Refill() {
    // A megabyte reads as fast as more, and the buffer goes back to the system at the end of
    // the table, which a stop waits for.
    constexpr size_t kBlock = 1u << 20;
    if (m_nStart > 0 && m_nFill > m_nStart) std::memmove(m_buffer.data(), m_buffer.data() + m_nStart, m_nFill - m_nStart);
    m_nFill -= m_nStart;
    m_nStart = 0;
    // A small file takes a buffer of its size.
    struct stat st {};
    const uint64_t size = ::fstat(m_fd, &st) == 0 ? std::min<uint64_t>(static_cast<uint64_t>(st.st_size), m_nEnd) : 0;
    const uint64_t left = size > m_nOffset ? size - m_nOffset : 0;
    if (left == 0) {
        m_bEnded = true;
        return true;
    }
    const size_t block = static_cast<size_t>(std::min<uint64_t>(kBlock, left));
    // Room for the part of a row left before the block too, so the buffer is not grown (and
    // copied) again at the next block.
    if (m_buffer.capacity() < m_nFill + block) m_buffer.reserve(m_nFill + block + (block >= kBlock ? kBlock / 16 : 0));
    if (m_buffer.size() < m_nFill + block) m_buffer.resize(m_nFill + block);
    for (;;) {
        const ssize_t got = ::pread(m_fd, m_buffer.data() + m_nFill, block, static_cast<off_t>(m_nOffset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            m_nError = errno;
            return false;
        }
        if (got == 0) m_bEnded = true;
        m_nFill += static_cast<size_t>(got);
        m_nOffset += static_cast<uint64_t>(got);
        return true;
    }
}

CThreadSet& ConverterThreads() {
    static CThreadSet threads;
    return threads;
}

unsigned ConverterCountFor(const std::vector<names::STExportTable>& plan, unsigned workers) {
    uint64_t chunkCount = 0;
    for (const names::STExportTable& entry : plan) {
        const std::u16string& store = entry.pTable->m_strRecordStorePath;
        struct stat st {};
        if (::stat(ferrox::Utf16ToUtf8(store).c_str(), &st) == 0)
            chunkCount += static_cast<uint64_t>(st.st_size) / kChunkStoreBytes;
        if (::stat(ferrox::Utf16ToUtf8(ferrox::store::LongValuePath(store)).c_str(), &st) == 0)
            chunkCount += static_cast<uint64_t>(st.st_size) / kChunkLongBytes;
    }
    if (workers <= 1 || chunkCount <= 1) return 0;
    return static_cast<unsigned>(std::min<uint64_t>(workers, chunkCount));
}

}  // namespace tarnwick
