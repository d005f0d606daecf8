#pragma once
// Creates output files and appends bytes to them. Every call opens and closes the file, so
// calls are independent of each other; CFileAppender keeps one file open for bulk output.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFileInputOutput {
public:
    enum : uint8_t { kFlagRaw = 1, kFlagTruncate = 2 };

    CFileInputOutput() = default;
    virtual ~CFileInputOutput() = default;

    // Creates the file, or empties an existing one.
    static bool Create(const std::u16string& path);
    // Appends the bytes. Without kFlagRaw a 2-byte little-endian length goes first (its low
    // 16 bits); with kFlagTruncate the file is emptied first. The file must exist otherwise.
    static bool Write(const std::u16string& path, const void* data, uint64_t count, uint8_t flags);
    // The UTF-16LE code units of the text, appended raw.
    static bool WriteText(const std::u16string& path, std::u16string_view text);
};

// Appends to one file through a buffer; the file is created or emptied by Open.
class CFileAppender {
public:
    CFileAppender() = default;
    ~CFileAppender() { Close(); }
    CFileAppender(const CFileAppender&) = delete;
    CFileAppender& operator=(const CFileAppender&) = delete;

    bool Open(const std::u16string& path, bool truncate);
    bool IsOpen() const { return m_fd >= 0; }
    void Append(const void* data, size_t count);
    void AppendText(std::u16string_view text);  // as UTF-16LE
    bool Flush();
    bool Close();
    bool HasFailed() const { return m_bFailed; }
    uint64_t GetBytesWritten() const { return m_nWritten; }

private:
    int m_fd = -1;
    bool m_bFailed = false;
    uint64_t m_nWritten = 0;
    std::vector<uint8_t> m_buffer;
};

// Appends the UTF-16LE code units of a text to a byte buffer.
void AppendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text);
