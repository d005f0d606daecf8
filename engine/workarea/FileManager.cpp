#include "workarea/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/Guid.h"
#include "platform/TextCodec.h"
#include "workarea/WorkFileFailure.h"

namespace {

// The folder is per user (the temporary directory may be shared by all users), so its name
// carries the user id.
std::string WorkFolderName() { return "MORVEKSQL-" + std::to_string(::geteuid()); }

std::string TempDirectory() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string text = dir.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

bool CheckUsable(const std::string& folder, std::string* why) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (why) *why = "work folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        if (why) *why = "work folder " + folder + " is a symbolic link; refusing to use it";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (why) *why = "work folder " + folder + " exists and is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (why) *why = "work folder " + folder + " belongs to another user; refusing to use it";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        if (why) *why = "work folder " + folder + " is readable by others and cannot be made private";
        return false;
    }
    // Said before the first table, not after the catalog's rows went nowhere (a read-only file
    // system refuses even root here).
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (why) *why = "work folder " + folder + " cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The work folder as last checked, held open for CreateWorkFile.
struct STHeldFolder {
    std::mutex mutex;
    std::string strTmpDir;  // TMPDIR when it was checked
    std::string strFolder;  // with the trailing '/'
    int nFd = -1;
};

STHeldFolder& HeldFolder() {
    static STHeldFolder held;
    return held;
}

}  // namespace

int CFileManager::CreateWorkFile(std::u16string* path) const {
    path->clear();
    const std::string name = ferrox::Utf16ToUtf8(NewGuidName());
    // The folder follows TMPDIR; its raw value tells whether the held folder is still the one.
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string expected = tmpdir ? tmpdir : "";
    STHeldFolder& held = HeldFolder();
    std::lock_guard<std::mutex> lock(held.mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A different temporary directory, or a folder removed since it was checked (the
        // create then fails with ENOENT), is checked afresh.
        if (held.nFd < 0 || held.strTmpDir != expected || attempt > 0) {
            if (held.nFd >= 0) ::close(held.nFd);
            held.nFd = -1;
            held.strFolder.clear();
            std::string folder;
            if (!PrepareWorkFolder(&folder, nullptr)) return -1;
            held.nFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (held.nFd < 0) return -1;
            held.strFolder = folder;
            held.strTmpDir = expected;
        }
        *path = ferrox::Utf8ToUtf16(held.strFolder + name);
        const int fd = ::openat(held.nFd, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    return -1;
}

std::u16string CFileManager::NewGuidName() const {
    const ferrox::STGuid g = ferrox::NewRandomGuid();
    char text[64];
    std::snprintf(text, sizeof text, "%X-%X-%X-%X%X-%X%X%X%X%X%X", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
                  g.data4[6], g.data4[7]);
    return ferrox::Utf8ToUtf16(text);
}

bool CFileManager::PrepareWorkFolder(std::string* folder, std::string* why) {
    const std::string path = TempDirectory() + WorkFolderName();
    if (folder) *folder = path + "/";
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = "cannot create work folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return CheckUsable(path, why);
}

std::u16string CFileManager::GetWorkFilePath(const std::u16string& name) const {
    const std::u16string file = name.empty() ? NewGuidName() : name;
    std::string folder;
    std::string why;
    // An unusable folder yields an empty path, so nothing lands in a folder that is not ours;
    // the run it was asked for ends on the folder's reason.
    if (!PrepareWorkFolder(&folder, &why)) {
        ferrox::CWorkFileFailure::NoteFolder(why);
        return std::u16string();
    }
    return ferrox::Utf8ToUtf16(folder) + file;
}
