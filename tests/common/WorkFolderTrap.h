#pragma once
// A temporary directory, for TMPDIR, in which the engine's work folder cannot take what a
// recovery writes: a full file system, or a read-only one with or without the work folder made
// beforehand. Full and read-only file systems are tiny tmpfs mounts, which only root can make;
// for another user a folder of mode 0500 stands in for the read-only one (root passes every
// mode check, so for root it would stop nothing). The mount lies under the caller's fresh
// temporary folder and goes with this object, whatever the test's outcome.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "TinyMount.h"

namespace testmount {

enum class EWorkFolderTrap { kFull, kReadOnly, kReadOnlyWithFolder };

class CWorkFolderTrap {
public:
    // parent: a fresh folder of the test's own; size: of the full file system.
    CWorkFolderTrap(const std::string& parent, EWorkFolderTrap trap, const std::string& size = "64k")
        : m_strPath(parent + "/tmp"),
          m_strWorkFolder(m_strPath + "/MORVEKSQL-" + std::to_string(::geteuid())) {
        if (::mkdir(m_strPath.c_str(), 0700) != 0) {
            m_strWhy = "cannot make " + m_strPath;
            return;
        }
        const bool withFolder = trap == EWorkFolderTrap::kReadOnlyWithFolder;
        if (trap == EWorkFolderTrap::kFull || ::geteuid() == 0) {
            m_pMount = std::make_unique<CTinyMount>(m_strPath, size, false);
            if (!m_pMount->IsMounted()) {
                m_strWhy = m_pMount->Why();
                return;
            }
            if (withFolder) ::mkdir(m_strWorkFolder.c_str(), 0700);
            if (trap != EWorkFolderTrap::kFull && !m_pMount->MakeReadOnly()) {
                m_strWhy = m_pMount->Why();
                return;
            }
            m_strReason = trap == EWorkFolderTrap::kFull ? "No space left on device" : "Read-only file system";
        } else {
            if (withFolder) ::mkdir(m_strWorkFolder.c_str(), 0700);
            m_strLocked = withFolder ? m_strWorkFolder : m_strPath;
            ::chmod(m_strLocked.c_str(), 0500);
            m_strReason = "Permission denied";
        }
        m_bReady = true;
    }
    ~CWorkFolderTrap() {
        // The caller's folder must be removable again.
        if (!m_strLocked.empty()) ::chmod(m_strLocked.c_str(), 0700);
    }
    CWorkFolderTrap(const CWorkFolderTrap&) = delete;
    CWorkFolderTrap& operator=(const CWorkFolderTrap&) = delete;

    bool IsReady() const { return m_bReady; }
    // Why the trap could not be set (the test then skips).
    const std::string& Why() const { return m_strWhy; }
    // The value for TMPDIR.
    const std::string& Path() const { return m_strPath; }
    const std::string& WorkFolder() const { return m_strWorkFolder; }
    // The system's reason the failure must name.
    const std::string& Reason() const { return m_strReason; }

private:
    std::string m_strPath;
    std::string m_strWorkFolder;
    std::string m_strWhy;
    std::string m_strReason;
    std::string m_strLocked;
    std::unique_ptr<CTinyMount> m_pMount;
    bool m_bReady = false;
};

}  // namespace testmount
