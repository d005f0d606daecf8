// Side files of long values are converted in pieces, so that a value of hundreds of
// megabytes never exists whole in memory while it is exported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "conversion/DataConversion.h"
#include "platform/TextCodec.h"

namespace {

constexpr size_t kMaxCarry = 16u << 20;

class CReadOnlyFd {
public:
    explicit CReadOnlyFd(const std::u16string& path)
        : m_fd(path.empty() ? -1 : ::open(ferrox::Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~CReadOnlyFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CReadOnlyFd(const CReadOnlyFd&) = delete;
    CReadOnlyFd& operator=(const CReadOnlyFd&) = delete;
    bool IsOpen() const { return m_fd >= 0; }
    // The size of a regular file; -1 for anything else.
    int64_t GetRegularSize() const {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
    }
    // Bytes read, 0 at the end or on an error.
    size_t Read(uint8_t* buffer, size_t n) {
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, n);
            if (got < 0 && errno == EINTR) continue;
            return got > 0 ? static_cast<size_t>(got) : 0;
        }
    }

private:
    int m_fd;
};

}  // namespace

bool CDataConversion::StreamSideFile(const std::u16string& path, ESideFileKind kind,
                                     const std::function<void(std::u16string_view)>& sink, size_t chunkSize,
                                     uint32_t codePage) {
    CReadOnlyFd file(path);
    if (!file.IsOpen()) return false;
    if (chunkSize < 2) chunkSize = 2;
    // Most side files are far smaller than a piece: one read of the whole file gives the same
    // pieces as before, without clearing a buffer of the full piece size for each value.
    const int64_t size = file.GetRegularSize();
    if (size >= 0 && static_cast<uint64_t>(size) + 1 < chunkSize) chunkSize = std::max<size_t>(2, size_t(size) + 1);
    CDataConversion conversion(codePage);
    std::vector<uint8_t> buffer(chunkSize + 1);
    size_t carried = 0;  // bytes kept from the previous piece: half a character
    for (;;) {
        const size_t got = file.Read(buffer.data() + carried, chunkSize);
        const size_t have = carried + got;
        const bool last = got == 0;
        if (have == 0) break;
        size_t use = have;
        bool ended = false;
        switch (kind) {
        case ESideFileKind::kHex:
            sink(conversion.ConvertBinary(buffer.data(), have));
            carried = 0;
            break;
        case ESideFileKind::kUtf16: {
            use = have & ~size_t{1};
            std::u16string text = ferrox::Utf16FromBytes(buffer.data(), use);
            const size_t zero = text.find(u'\0');
            if (zero != std::u16string::npos) {
                text.resize(zero);
                ended = true;
            }
            sink(text);
            break;
        }
        case ESideFileKind::kAnsi: {
            const void* zero = std::memchr(buffer.data(), 0, have);
            if (zero) {
                use = static_cast<size_t>(static_cast<const uint8_t*>(zero) - buffer.data());
                ended = true;
            } else if (!last) {
                // Cut after a byte below 0x80: it always ends a character, in every code page
                // with lead bytes, so no double-byte character is split between two pieces.
                size_t cut = have;
                while (cut > 0 && buffer[cut - 1] >= 0x80) --cut;
                // Without such a byte the piece waits for more, up to a bound.
                if (cut > 0 || have < kMaxCarry) use = cut;
            }
            if (use > 0) sink(conversion.Widen(buffer.data(), use));
            break;
        }
        }
        if (ended || last) break;
        carried = have - use;
        if (carried > 0) std::memmove(buffer.data(), buffer.data() + use, carried);
        if (carried + chunkSize > buffer.size()) buffer.resize(carried + chunkSize);
    }
    return true;
}
