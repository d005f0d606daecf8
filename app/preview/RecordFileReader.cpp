#include "RecordFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/TextCodec.h"

namespace tarnwick::preview {

namespace {
constexpr size_t kWindowSize = 1u << 20;
}

bool CRecordFileReader::Open(const std::u16string& path) {
    Close();
    if (path.empty()) return false;
    const std::string p = ferrox::Utf16ToUtf8(path);
    m_fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    m_nLength = static_cast<uint64_t>(st.st_size);
    m_nPos = 0;
    m_nWindowStart = 0;
    m_window.clear();
    return true;
}

void CRecordFileReader::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_window.clear();
    m_nLength = m_nPos = m_nWindowStart = 0;
}

bool CRecordFileReader::Seek(uint64_t pos) {
    if (pos > m_nLength) return false;
    m_nPos = pos;
    return true;
}

bool CRecordFileReader::Fill(uint64_t pos, size_t n) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(kWindowSize, n), m_nLength - pos));
    m_window.resize(want);
    size_t got = 0;
    while (got < want) {
        const ssize_t r = ::pread(m_fd, m_window.data() + got, want - got, static_cast<off_t>(pos + got));
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    m_window.resize(got);
    m_nWindowStart = pos;
    return got >= n;
}

bool CRecordFileReader::Read(uint8_t* out, size_t n) {
    if (m_fd < 0 || m_nPos + n > m_nLength) return false;
    if (m_nPos < m_nWindowStart || m_nPos + n > m_nWindowStart + m_window.size()) {
        if (!Fill(m_nPos, n)) return false;
    }
    if (n) std::memcpy(out, m_window.data() + (m_nPos - m_nWindowStart), n);
    m_nPos += n;
    return true;
}

bool CRecordFileReader::Skip(size_t n) {
    if (m_fd < 0 || m_nPos + n > m_nLength) return false;
    m_nPos += n;
    return true;
}

}  // namespace tarnwick::preview
