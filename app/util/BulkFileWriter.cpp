#include "util/BulkFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/FileAppender.h"
#include "platform/TextCodec.h"

void CBulkFileWriter::STFree::operator()(uint8_t* p) const { std::free(p); }

bool CBulkFileWriter::Open(const std::u16string& path, bool truncate, unsigned mode) {
    Close();
    m_bFailed = false;
    m_nError = 0;
    m_nWritten = 0;
    m_nFill = 0;
    m_bDirect = false;
    if (path.empty()) {
        m_nError = ENOENT;
        return false;
    }
    m_fd = ::open(ferrox::Utf16ToUtf8(path).c_str(),
                  O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | (truncate ? O_TRUNC : O_APPEND), mode);
    if (m_fd < 0) {
        m_nError = errno;
        return false;
    }
    // Direct writes need aligned file offsets: only a file that starts empty gets them. A file
    // system without them refuses the flag, and the file is written through the page cache.
    if (truncate) m_bDirect = ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_DIRECT) == 0;
    return true;
}

void CBulkFileWriter::Append(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (m_fd >= 0 && !m_bFailed && count > 0) {
        if (m_nFill == m_nCapacity) MakeRoom(1);
        if (m_bFailed) return;
        const size_t n = std::min(count, m_nCapacity - m_nFill);
        std::memcpy(m_buffer.get() + m_nFill, p, n);
        m_nFill += n;
        m_nWritten += n;
        p += n;
        count -= n;
    }
}

void CBulkFileWriter::MakeRoom(size_t count) {
    constexpr size_t kFirst = 64u << 10;
    size_t capacity = m_nCapacity;
    while (capacity < kBufferSize && m_nFill + count > capacity) capacity = capacity == 0 ? kFirst : 2 * capacity;
    if (capacity > m_nCapacity) {
        std::unique_ptr<uint8_t, STFree> larger(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, capacity)));
        if (!larger) {
            m_bFailed = true;
            m_nError = ENOMEM;
            // What was appended and can no longer be held is lost: the write fails.
            m_nFill = 0;
            return;
        }
        if (m_nFill > 0) std::memcpy(larger.get(), m_buffer.get(), m_nFill);
        m_buffer = std::move(larger);
        m_nCapacity = capacity;
    }
    if (m_nFill + count > m_nCapacity) Flush(false);
}

void CBulkFileWriter::AppendText(std::u16string_view text) {
    if constexpr (std::endian::native == std::endian::little) {
        Append(text.data(), text.size() * 2);
    } else {
        for (char16_t c : text) {
            const uint8_t bytes[2] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)};
            Append(bytes, 2);
        }
    }
}

void CBulkFileWriter::StopDirect() {
    if (!m_bDirect) return;
    m_bDirect = false;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_DIRECT);
}

bool CBulkFileWriter::WriteBuffered(const uint8_t* data, size_t count) {
    errno = 0;
    if (ferrox::WriteAll(m_fd, data, count)) return true;
    m_bFailed = true;
    // A write that stores nothing without an errno is a full device.
    m_nError = errno ? errno : ENOSPC;
    return false;
}

void CBulkFileWriter::Flush(bool last) {
    if (m_fd < 0 || m_bFailed || m_nFill == 0) {
        m_nFill = 0;
        return;
    }
    const uint8_t* data = m_buffer.get();
    size_t count = m_nFill;
    // Before the end only whole blocks go, so every direct write starts at an aligned offset;
    // the few bytes past the last block move to the front of the buffer.
    size_t kept = 0;
    if (IsHurried()) StopDirect();
    if (m_bDirect && !last) {
        kept = count % kAlignment;
        count -= kept;
    }
    if (m_bDirect && count % kAlignment == 0) {
        while (count > 0) {
            const ssize_t done = ::write(m_fd, data, count);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) break;
            data += done;
            count -= static_cast<size_t>(done);
            if (count % kAlignment != 0) break;
        }
        // Refused (the device wants another alignment) or cut short (a full device, a file size
        // limit): the rest goes the ordinary way, which either writes it or names the reason.
    }
    if (count > 0) {
        StopDirect();
        WriteBuffered(data, count);
    }
    if (kept > 0) std::memmove(m_buffer.get(), m_buffer.get() + m_nFill - kept, kept);
    m_nFill = kept;
}

bool CBulkFileWriter::Close() {
    if (m_fd < 0) return !m_bFailed;
    Flush(true);
    if (::close(m_fd) != 0 && !m_bFailed) {
        m_bFailed = true;
        m_nError = errno;
    }
    m_fd = -1;
    return !m_bFailed;
}
