#pragma once
// Read-only file with a sliding window, so that the many small reads of a record store file
// (a length word, then a payload, per column) cost a memory copy each. Offsets are 64-bit:
// the record store file of a large table easily passes 4 GiB.
#include <cstdint>
#include <string>
#include <vector>

class CFileSwift {
public:
    static constexpr uint32_t kMaxWindow = 1u << 20;

    CFileSwift() = default;
    ~CFileSwift() { Close(); }
    CFileSwift(const CFileSwift&) = delete;
    CFileSwift& operator=(const CFileSwift&) = delete;

    // Opens read-only (others may read and write) and loads the first window.
    bool Open(const std::u16string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Absolute position (origin + offset). -1 beyond the end of the file, else the position
    // relative to the window start.
    int64_t Seek(uint64_t offset, uint64_t origin = 0);
    // Copies exactly count bytes and returns count, or copies nothing and returns 0 when fewer
    // remain. A read larger than the window is served by a larger buffer.
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t ReadAt(void* buffer, uint32_t count, uint64_t position);

    uint64_t GetLength() const { return m_nFileLength; }
    uint64_t GetPosition() const { return m_nWindowStart + m_nPosInWindow; }
    uint32_t GetWindowSize() const { return m_nWindowSize; }

private:
    bool LoadWindow(uint32_t minimum);

    int m_fd = -1;
    uint32_t m_nWindowSize = 0;
    uint64_t m_nWindowStart = 0;
    bool m_bReloadNeeded = true;
    std::vector<uint8_t> m_buffer;
    uint32_t m_nPosInWindow = 0;
    uint64_t m_nFileLength = 0;
};
