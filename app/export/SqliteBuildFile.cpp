#include "export/SqliteBuildFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

bool CSqliteBuildFile::Create(const std::string& target, const std::string& suffix, std::string* why) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate =
            folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + suffix;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_strPath = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            *why = "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " + std::strerror(errno);
            return false;
        }
    }
    *why = "cannot find a free temporary name beside " + target;
    return false;
}

bool CSqliteBuildFile::Publish(const std::string& target, std::string* why) {
    {
        const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            *why = std::string("cannot flush the database to the disk: ") + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        ::close(fd);
    }
    if (::renameat2(AT_FDCWD, m_strPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // Some file systems know no RENAME_NOREPLACE; a hard link refuses an existing name too.
        if (errno != EINVAL || ::link(m_strPath.c_str(), target.c_str()) != 0) {
            *why = errno == EEXIST ? target + " already exists" : std::string(std::strerror(errno));
            return false;
        }
        ::unlink(m_strPath.c_str());
    }
    m_bPublished = true;
    return true;
}

void CSqliteBuildFile::Remove() {
    if (m_strPath.empty() || m_bPublished) return;
    ::unlink(m_strPath.c_str());
    ::unlink((m_strPath + "-journal").c_str());
    m_strPath.clear();
}

}  // namespace tarnwick
