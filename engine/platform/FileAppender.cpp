#include "platform/FileAppender.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/TextCodec.h"

bool ferrox::WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

void AppendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text) {
    const size_t base = out.size();
    out.resize(base + text.size() * 2);
    uint8_t* p = out.data() + base;
    if constexpr (std::endian::native == std::endian::little) {
        // The code units already lie in memory as UTF-16LE.
        if (!text.empty()) std::memcpy(p, text.data(), text.size() * 2);
        return;
    }
    for (char16_t c : text) {
        *p++ = static_cast<uint8_t>(c & 0xFF);
        *p++ = static_cast<uint8_t>(c >> 8);
    }
}

bool CFileAppender::Open(const std::u16string& path, bool truncate, unsigned mode) {
    Close();
    m_bFailed = false;
    m_nError = 0;
    m_nWritten = 0;
    if (path.empty()) {
        m_nError = ENOENT;
        return false;
    }
    m_fd = ::open(ferrox::Utf16ToUtf8(path).c_str(),
                  O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_APPEND | (truncate ? O_TRUNC : 0), mode);
    if (m_fd < 0) {
        m_nError = errno;
        return false;
    }
    m_buffer.reserve(kBufferSize);
    return true;
}

void CFileAppender::AppendText(std::u16string_view text) {
    if (m_fd < 0 || text.empty()) return;
    AppendUtf16Le(m_buffer, text);
    m_nWritten += text.size() * 2;
    if (m_buffer.size() >= kBufferSize) Flush();
}

bool CFileAppender::Flush() {
    if (m_fd < 0) return false;
    if (!m_buffer.empty() && !m_bFailed) {
        errno = 0;
        if (!ferrox::WriteAll(m_fd, m_buffer.data(), m_buffer.size())) {
            m_bFailed = true;
            // A write that stores nothing without an errno is a full device.
            m_nError = errno ? errno : ENOSPC;
        }
    }
    m_buffer.clear();
    return !m_bFailed;
}

bool CFileAppender::Close() {
    if (m_fd < 0) return !m_bFailed;
    Flush();
    if (::close(m_fd) != 0 && !m_bFailed) {
        m_bFailed = true;
        m_nError = errno;
    }
    m_fd = -1;
    return !m_bFailed;
}
