#pragma once
// Appends to one file through a buffer, keeping it open: record store files, long-value files,
// the export's files and the output folder's files are all written this way. Files are never followed
// through a symbolic link.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FerroxExport.h"

class FERROXU_API CFileAppender {
public:
    CFileAppender() = default;
    ~CFileAppender() { Close(); }
    CFileAppender(const CFileAppender&) = delete;
    CFileAppender& operator=(const CFileAppender&) = delete;

    // Creates the file when missing (with the given mode); truncate empties an existing one.
    bool Open(const std::u16string& path, bool truncate, unsigned mode = 0644);
    bool IsOpen() const { return m_fd >= 0; }
    // Inline: the record decoder appends every entry through here.
    void Append(const void* data, size_t count) {
        if (m_fd < 0 || count == 0) return;
        const auto* p = static_cast<const uint8_t*>(data);
        m_buffer.insert(m_buffer.end(), p, p + count);
        m_nWritten += count;
        if (m_buffer.size() >= kBufferSize) Flush();
    }
    void AppendText(std::u16string_view text);  // as UTF-16LE
    bool Flush();
    bool Close();
    bool HasFailed() const { return m_bFailed; }
    // The errno of the open or the write that failed; 0 while nothing failed.
    int GetErrorNumber() const { return m_nError; }
    uint64_t GetBytesWritten() const { return m_nWritten; }

private:
    static constexpr size_t kBufferSize = 1 << 20;
    int m_fd = -1;
    bool m_bFailed = false;
    int m_nError = 0;
    uint64_t m_nWritten = 0;
    std::vector<uint8_t> m_buffer;
};

namespace ferrox {
// Writes all n bytes to the descriptor, retrying after interruptions; false on failure.
FERROXU_API bool WriteAll(int fd, const uint8_t* data, size_t n);
}  // namespace ferrox

// Appends the UTF-16LE code units of a text to a byte buffer.
FERROXU_API void AppendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text);
