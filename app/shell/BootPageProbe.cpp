#include "BootPageProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <vector>

#include "pages/BootPage.h"
#include "platform/TextCodec.h"

namespace tarnwick {

std::optional<uint16_t> ReadDbiVersion(const std::string& path) {
    const ferrox::STBootPage boot = ferrox::ReadBootPage(ferrox::Utf8ToUtf16(path));
    if (!boot.bReadable) return std::nullopt;
    return boot.nDbiVersion;
}

namespace {
constexpr uint64_t kPageSize = 8192;
constexpr uint64_t kBootPage = 9;

// Every page of a data file starts with a header full of zero bytes; text has none, and
// holds no control characters other than line and page breaks.
bool LooksLikeText(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') return false;
    return !bytes.empty();
}

class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};
}  // namespace

namespace {
const char* kChooseAgain = "\r\nPlease select the SQL Server database file using [Select file] and click [Recover].";
}

std::string OpenFailureMessage(const std::string& path, int error) {
    const std::string quoted = "\"" + path + "\"";
    switch (error) {
    case ENOENT: case ENOTDIR: return "No such file: " + quoted + "." + kChooseAgain;
    case EISDIR: return quoted + " is a folder, not a database file." + kChooseAgain;
    case EACCES: case EPERM:
        return "You may not read " + quoted + ": its permissions, or those of a folder above it, do not let this user "
               "open it.\r\nAsk for read access to it, or recover a copy you may read.";
    default: return quoted + " cannot be opened: " + std::strerror(error) + ".";
    }
}

std::optional<std::string> WhyCannotOpen(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return OpenFailureMessage(path, errno);
    if (S_ISDIR(st.st_mode)) return OpenFailureMessage(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        return "\"" + path + "\" is not a file but a device, a pipe or a socket." + std::string(kChooseAgain);
    const CDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) return OpenFailureMessage(path, errno);
    return std::nullopt;
}

std::optional<std::string> WhyNoDataFile(const std::string& path) {
    const CDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return "the file cannot be opened: " + std::string(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return "the file cannot be read: " + std::string(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return std::string("it is not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0) return std::string("the file is empty (0 bytes)");
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kPageSize)));
    const ssize_t got = ::pread(fd.Get(), head.data(), head.size(), 0);
    if (got < 0) return "the file cannot be read: " + std::string(std::strerror(errno));
    head.resize(static_cast<size_t>(got));
    if (LooksLikeText(head)) return std::string("it is a text file, not database pages");
    if (size < (kBootPage + 1) * kPageSize)
        return "the file is too short (" + std::to_string(size) + " bytes; a data file holds at least " +
               std::to_string((kBootPage + 1) * kPageSize) + " up to its boot page)";
    return std::nullopt;
}

std::optional<std::string> WhyNoBootPage(const std::string& path) {
    const ferrox::STBootPage boot = ferrox::ReadBootPage(ferrox::Utf8ToUtf16(path));
    if (boot.bReadable) return std::nullopt;
    return boot.strProblem.empty() ? std::string("the boot page (page 9) cannot be read") : boot.strProblem;
}

std::string NotADataFileMessage(const std::string& path, const std::string& why) {
    return "Nothing was recovered from \"" + path + "\": it is not a SQL Server data file, as " + why +
           ".\r\nPlease select a SQL Server database file (.mdf).";
}

EFileFormat FormatOfVersion(uint16_t version) {
    if (version == 539) return EFileFormat::kSql2000;
    if (version == 611 || version == 612) return EFileFormat::kSql2005;
    if (version >= 655) return EFileFormat::kSql2008;  // 2008 and every later server
    return EFileFormat::kOther;
}

}  // namespace tarnwick
