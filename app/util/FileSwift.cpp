#include "util/FileSwift.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/TextCodec.h"

bool CFileSwift::Open(const std::u16string& path) {
    Close();
    if (path.empty()) return false;
    m_fd = ::open(ferrox::Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    m_nFileLength = static_cast<uint64_t>(st.st_size);
    m_nWindowSize = static_cast<uint32_t>(std::min<uint64_t>(kMaxWindow, m_nFileLength));
    m_nWindowStart = 0;
    m_nPosInWindow = 0;
    m_bReloadNeeded = true;
    Seek(0);
    return true;
}

void CFileSwift::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_nFileLength = 0;
    m_nWindowSize = 0;
    m_nWindowStart = 0;
    m_nPosInWindow = 0;
    m_bReloadNeeded = true;
}

bool CFileSwift::LoadWindow(uint32_t minimum) {
    const uint64_t left = m_nFileLength - std::min(m_nWindowStart, m_nFileLength);
    const uint64_t want = std::min<uint64_t>(std::max(m_nWindowSize, minimum), left);
    m_buffer.resize(static_cast<size_t>(want));
    size_t done = 0;
    while (done < want) {
        const ssize_t got = ::pread(m_fd, m_buffer.data() + done, want - done,
                                    static_cast<off_t>(m_nWindowStart + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    // A file that shrank under us simply ends earlier.
    m_buffer.resize(done);
    return done == want;
}

int64_t CFileSwift::Seek(uint64_t offset, uint64_t origin) {
    if (m_fd < 0) return -1;
    const uint64_t p = origin + offset;
    if (p > m_nFileLength) return -1;
    if (p < m_nWindowStart || p >= m_nWindowStart + m_nWindowSize) {
        m_nWindowStart = p;
        m_bReloadNeeded = true;
    }
    if (m_bReloadNeeded) {
        LoadWindow(0);
        m_bReloadNeeded = false;
    }
    m_nPosInWindow = static_cast<uint32_t>(p - m_nWindowStart);
    return static_cast<int64_t>(m_nPosInWindow);
}

uint32_t CFileSwift::Read(void* buffer, uint32_t count) {
    if (m_fd < 0) return 0;
    const uint64_t c = m_nWindowStart + m_nPosInWindow;
    if (c + count > m_nFileLength) return 0;
    if (count == 0) return 0;
    if (m_bReloadNeeded || static_cast<uint64_t>(m_nPosInWindow) + count > m_buffer.size()) {
        m_nWindowStart = c;
        m_nPosInWindow = 0;
        m_bReloadNeeded = false;
        if (!LoadWindow(count) || m_buffer.size() < count) {
            m_bReloadNeeded = true;
            return 0;
        }
    }
    std::memcpy(buffer, m_buffer.data() + m_nPosInWindow, count);
    m_nPosInWindow += count;
    return count;
}

uint32_t CFileSwift::ReadAt(void* buffer, uint32_t count, uint64_t position) {
    if (Seek(position) < 0) return 0;
    return Read(buffer, count);
}
