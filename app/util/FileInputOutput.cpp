#include "util/FileInputOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TextCodec.h"

namespace {
// Output files are never followed through a symbolic link planted in the output folder.
constexpr int kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;

}  // namespace

bool CFileInputOutput::Create(const std::u16string& path, unsigned mode) {
    if (path.empty()) return false;
    const int fd = ::open(ferrox::Utf16ToUtf8(path).c_str(), kOpenFlags | O_CREAT | O_TRUNC, static_cast<mode_t>(mode));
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
        ok = ferrox::WriteAll(fd, prefix, 2);
    }
    if (ok && data) ok = ferrox::WriteAll(fd, static_cast<const uint8_t*>(data), static_cast<size_t>(count));
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool CFileInputOutput::WriteText(const std::u16string& path, std::u16string_view text) {
    std::vector<uint8_t> bytes;
    AppendUtf16Le(bytes, text);
    return Write(path, bytes.data(), bytes.size(), kFlagRaw);
}
