#include "records/LongValueFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/TextCodec.h"

using ferrox::store::STLocation;

namespace {
// Long values are mostly far smaller than this: one read serves many rows.
constexpr size_t kReadAhead = 1 << 20;
}  // namespace

void CLongValueFile::SetRecordStore(const std::u16string& recordStorePath) {
    Close();
    m_strPath = ferrox::store::LongValuePath(recordStorePath);
}

void CLongValueFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_bTried = false;
    m_nSize = 0;
    m_nBufferFill = 0;
}

bool CLongValueFile::Ready() const {
    if (!m_bTried) {
        m_bTried = true;
        if (!m_strPath.empty()) m_fd = ::open(ferrox::Utf16ToUtf8(m_strPath).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
            m_nSize = static_cast<uint64_t>(st.st_size);
        } else if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    return m_fd >= 0;
}

bool CLongValueFile::IsReadable(const STLocation& at) const {
    auto inside = [&] {
        // A value with bytes that start at the very end lost them all: its file was cut.
        return m_fd >= 0 && (at.nOffset < m_nSize || (at.nOffset == m_nSize && at.nLength == 0));
    };
    Ready();
    if (inside()) return true;
    // The file may have been created or grown since it was sized (a table previewed while it
    // is decoded): looked at afresh, which costs a call only for a location not yet inside.
    if (m_fd < 0) {
        m_bTried = false;
        Ready();
    } else {
        struct stat st {};
        if (::fstat(m_fd, &st) == 0) m_nSize = static_cast<uint64_t>(st.st_size);
    }
    return inside();
}

uint64_t CLongValueFile::AvailableLength(const STLocation& at) const {
    if (!IsReadable(at)) return 0;
    return std::min(at.nLength, m_nSize - at.nOffset);
}

size_t CLongValueFile::ReadPiece(const STLocation& at, uint64_t pos, uint8_t* out, size_t n) const {
    const uint64_t length = AvailableLength(at);
    if (pos >= length) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, length - pos));
    const uint64_t from = at.nOffset + pos;
    size_t done = 0;
    while (done < n) {
        const uint64_t want = from + done;
        if (want < m_nBufferStart || want >= m_nBufferStart + m_nBufferFill) {
            // Large pieces go straight to the caller; the buffer is for the many small values.
            if (n - done >= kReadAhead) {
                ssize_t got;
                do {
                    got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(want));
                } while (got < 0 && errno == EINTR);
                if (got <= 0) break;
                done += static_cast<size_t>(got);
                continue;
            }
            m_buffer.resize(kReadAhead);
            ssize_t got;
            do {
                got = ::pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(want));
            } while (got < 0 && errno == EINTR);
            m_nBufferStart = want;
            m_nBufferFill = got > 0 ? static_cast<size_t>(got) : 0;
            if (m_nBufferFill == 0) break;
        }
        const size_t inBuffer = static_cast<size_t>(want - m_nBufferStart);
        const size_t take = std::min(n - done, m_nBufferFill - inBuffer);
        std::memcpy(out + done, m_buffer.data() + inBuffer, take);
        done += take;
    }
    return done;
}

bool CLongValueFile::ReadAll(const STLocation& at, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (!IsReadable(at)) return false;
    bytes.resize(static_cast<size_t>(AvailableLength(at)));
    bytes.resize(ReadPiece(at, 0, bytes.data(), bytes.size()));
    return true;
}

bool CLongValueAppender::Open(const std::u16string& path) {
    if (m_file.IsOpen()) return true;
    // Long values are recovered data: readable by their user only.
    if (path.empty() || !m_file.Open(path, false, 0600)) return false;
    struct stat st {};
    m_nBase = ::stat(ferrox::Utf16ToUtf8(path).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}
