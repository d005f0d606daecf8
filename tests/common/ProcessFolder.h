#pragma once
// One fresh folder per test process, removed with everything in it when the process ends: each
// test of a suite runs as a process of its own, and none may leave a folder behind.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testfolders {

class CProcessFolder {
public:
    explicit CProcessFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CProcessFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    CProcessFolder(const CProcessFolder&) = delete;
    CProcessFolder& operator=(const CProcessFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A path in the process's own folder of that prefix (made at the first call).
inline std::filesystem::path ProcessPath(const std::string& prefix, const std::string& name) {
    static const CProcessFolder folder(prefix);
    return folder.Path() / name;
}

}  // namespace testfolders
