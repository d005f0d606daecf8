#pragma once
// Writes one large output file (a data file of the export) through a big aligned buffer.
// Where the file system takes them, whole buffers go to the disk directly (O_DIRECT), past the
// page cache: the export writes gigabytes it never reads back, and taking page cache for every
// one of those pages costs more than converting the values. The last, partial buffer, and
// everything after a direct write the system refuses, goes through the page cache as usual,
// so the bytes of the file are the same either way. Files are never followed through a
// symbolic link.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBulkFileWriter {
public:
    // The buffer: a multiple of every block size a device asks direct writes to be aligned to.
    // A megabyte writes as fast as larger ones, and a stop waits for at most one such write
    // under way and one such buffer given to the page cache at the close.
    static constexpr size_t kBufferSize = 1u << 20;
    static constexpr size_t kAlignment = 4096;

    CBulkFileWriter() = default;
    ~CBulkFileWriter() { Close(); }
    CBulkFileWriter(const CBulkFileWriter&) = delete;
    CBulkFileWriter& operator=(const CBulkFileWriter&) = delete;

    // Creates the file when missing (with the given mode). truncate empties an existing one;
    // otherwise the bytes are appended to what it holds.
    bool Open(const std::u16string& path, bool truncate, unsigned mode = 0644);
    bool IsOpen() const { return m_fd >= 0; }

    void Append(const void* data, size_t count);
    void AppendText(std::u16string_view text);  // as UTF-16LE
    // Room for count bytes (at most kBufferSize - kAlignment) at the end of the buffer, to be filled and
    // then handed on with Commit(count) before the next call.
    uint8_t* Reserve(size_t count) {
        if (m_nFill + count > m_nCapacity) MakeRoom(count);
        if (m_bFailed) {
            // Nothing more is written after a failure; the bytes go to a scratch area.
            m_discard.resize(count);
            return m_discard.data();
        }
        return m_buffer.get() + m_nFill;
    }
    void Commit(size_t count) {
        if (m_bFailed) return;
        m_nFill += count;
        m_nWritten += count;
    }

    // Once the flag is raised, what is left goes through the page cache, which takes it several
    // times faster than the disk takes a direct write: a stop then waits for no more than the
    // direct write under way. The bytes of the file stay the same.
    void SetHurryFlag(const std::atomic<bool>* flag) { m_pHurry = flag; }

    bool Close();
    bool HasFailed() const { return m_bFailed; }
    // The errno of the open or the write that failed; 0 while nothing failed.
    int GetErrorNumber() const { return m_nError; }
    uint64_t GetBytesWritten() const { return m_nWritten; }

private:
    struct STFree {
        void operator()(uint8_t* p) const;
    };
    // last: the whole buffer, even a part of a block; else as many whole blocks as it holds.
    void Flush(bool last);
    // Room for count more bytes: the buffer grows up to its full size (a small file never
    // takes more than it needs), then whole blocks are written.
    void MakeRoom(size_t count);
    bool WriteBuffered(const uint8_t* data, size_t count);
    void StopDirect();

    bool IsHurried() const { return m_pHurry && m_pHurry->load(std::memory_order_relaxed); }

    int m_fd = -1;
    bool m_bDirect = false;
    const std::atomic<bool>* m_pHurry = nullptr;
    bool m_bFailed = false;
    int m_nError = 0;
    uint64_t m_nWritten = 0;
    size_t m_nFill = 0;
    size_t m_nCapacity = 0;
    std::unique_ptr<uint8_t, STFree> m_buffer;
    std::vector<uint8_t> m_discard;
};
