#pragma once
// A database file while the SQLite output builds it: a name of its own in the asked folder, so
// that the final rename never crosses a file system, removed with its journal unless published.
#include <string>

namespace tarnwick {

class CSqliteBuildFile {
public:
    CSqliteBuildFile() = default;
    CSqliteBuildFile(const CSqliteBuildFile&) = delete;
    CSqliteBuildFile& operator=(const CSqliteBuildFile&) = delete;
    ~CSqliteBuildFile() { Remove(); }

    // A new empty file beside target, named after it with the suffix; false with *why.
    bool Create(const std::string& target, const std::string& suffix, std::string* why);
    const std::string& GetPath() const { return m_strPath; }
    // Makes the complete file durable and gives it the asked name, unless a file of that name
    // appeared meanwhile.
    bool Publish(const std::string& target, std::string* why);
    // Removes the file now (unless published).
    void Remove();

private:
    std::string m_strPath;
    bool m_bPublished = false;
};

}  // namespace tarnwick
