#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace ferrox {
namespace {

class CPosixFile final : public CRandomAccessFile {
public:
    CPosixFile(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    ~CPosixFile() override { ::close(m_fd); }
    CPosixFile(const CPosixFile&) = delete;
    CPosixFile& operator=(const CPosixFile&) = delete;

    size_t ReadAt(uint64_t offset, void* buffer, size_t n) const override {
        size_t done = 0;
        auto* out = static_cast<char*>(buffer);
        while (done < n) {
            const ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }
    uint64_t GetSize() const override { return m_size; }

private:
    int m_fd;
    uint64_t m_size;
};

class CPosixFileSystem final : public CFileSystem {
public:
    std::unique_ptr<CRandomAccessFile> OpenReadOnly(const std::string& path, std::string* why) override {
        // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (why) *why = path + ": " + std::strerror(errno);
            return nullptr;
        }
        struct stat st {};
        const bool stated = ::fstat(fd, &st) == 0;
        if (!stated || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
            if (why) *why = path + ": not a regular file or block device";
            ::close(fd);
            return nullptr;
        }
        // A block device (an image of a failed disk, say) reports its size only by seeking.
        const off_t size = S_ISBLK(st.st_mode) ? ::lseek(fd, 0, SEEK_END) : st.st_size;
        if (size < 0) {
            if (why) *why = path + ": " + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<CPosixFile>(fd, static_cast<uint64_t>(size));
    }
};

CPosixFileSystem g_posix;
std::atomic<CFileSystem*> g_current{nullptr};

}  // namespace

CFileSystem& CFileSystem::Get() {
    CFileSystem* fs = g_current.load(std::memory_order_acquire);
    return fs ? *fs : g_posix;
}

void CFileSystem::SetForTesting(CFileSystem* fs) { g_current.store(fs, std::memory_order_release); }

}  // namespace ferrox
