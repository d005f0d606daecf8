#include "util/FileInputOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TextCodec.h"

namespace {
constexpr size_t kAppendBuffer = 1 << 20;
// Output files are never followed through a symbolic link planted in the output folder.
constexpr int kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}
}  // namespace

void AppendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text) {
    const size_t base = out.size();
    out.resize(base + text.size() * 2);
    uint8_t* p = out.data() + base;
    for (char16_t c : text) {
        *p++ = static_cast<uint8_t>(c & 0xFF);
        *p++ = static_cast<uint8_t>(c >> 8);
    }
}

bool CFileInputOutput::Create(const std::u16string& path) {
    if (path.empty()) return false;
    const int fd = ::open(ferrox::Utf16ToUtf8(path).c_str(), kOpenFlags | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CFileInputOutput::Write(const std::u16string& path, const void* data, uint64_t count, uint8_t flags) {
    if (!data && count != 0) return false;
    if ((flags & kFlagTruncate) && !Create(path)) return false;
    if (path.empty()) return false;
    const int fd = ::open(ferrox::Utf16ToUtf8(path).c_str(), kOpenFlags | O_APPEND);
    if (fd < 0) return false;
    bool ok = true;
    if (!(flags & kFlagRaw)) {
        const uint8_t prefix[2] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)};
        ok = WriteAll(fd, prefix, 2);
    }
    if (ok && data) ok = WriteAll(fd, static_cast<const uint8_t*>(data), static_cast<size_t>(count));
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool CFileInputOutput::WriteText(const std::u16string& path, std::u16string_view text) {
    std::vector<uint8_t> bytes;
    AppendUtf16Le(bytes, text);
    return Write(path, bytes.data(), bytes.size(), kFlagRaw);
}

bool CFileAppender::Open(const std::u16string& path, bool truncate) {
    Close();
    m_bFailed = false;
    m_nWritten = 0;
    if (path.empty()) return false;
    m_fd = ::open(ferrox::Utf16ToUtf8(path).c_str(),
                  kOpenFlags | O_CREAT | O_APPEND | (truncate ? O_TRUNC : 0), 0644);
    if (m_fd >= 0) m_buffer.reserve(kAppendBuffer);
    return m_fd >= 0;
}

void CFileAppender::Append(const void* data, size_t count) {
    if (m_fd < 0 || count == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), p, p + count);
    m_nWritten += count;
    if (m_buffer.size() >= kAppendBuffer) Flush();
}

void CFileAppender::AppendText(std::u16string_view text) {
    if (m_fd < 0 || text.empty()) return;
    AppendUtf16Le(m_buffer, text);
    m_nWritten += text.size() * 2;
    if (m_buffer.size() >= kAppendBuffer) Flush();
}

bool CFileAppender::Flush() {
    if (m_fd < 0) return false;
    if (!m_buffer.empty() && !WriteAll(m_fd, m_buffer.data(), m_buffer.size())) m_bFailed = true;
    m_buffer.clear();
    return !m_bFailed;
}

bool CFileAppender::Close() {
    if (m_fd < 0) return !m_bFailed;
    Flush();
    if (::close(m_fd) != 0) m_bFailed = true;
    m_fd = -1;
    return !m_bFailed;
}
