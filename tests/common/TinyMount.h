#pragma once
// A tmpfs of a few pages mounted over an empty folder for the length of a test: a full disk
// or a read-only file system that even root cannot write to (root passes every permission
// check, so a folder's mode stops nothing). Only root may mount; elsewhere Why() says so and
// the test skips.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testmount {

class CTinyMount {
public:
    CTinyMount(std::string folder, const std::string& size, bool readOnly) : m_strFolder(std::move(folder)) {
        if (::geteuid() != 0) {
            m_strWhy = "not running as root, so no file system can be mounted for the test";
            return;
        }
        const std::string options = "size=" + size;
        if (::mount("tmpfs", m_strFolder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) {
            m_strWhy = "cannot mount a tmpfs on " + m_strFolder + ": " + std::strerror(errno);
            return;
        }
        m_bMounted = true;
    }
    ~CTinyMount() {
        if (m_bMounted) ::umount2(m_strFolder.c_str(), MNT_DETACH);
    }
    CTinyMount(const CTinyMount&) = delete;
    CTinyMount& operator=(const CTinyMount&) = delete;
    bool IsMounted() const { return m_bMounted; }
    // Turns the mount read-only with what the test put in it, so a folder there exists and
    // still refuses every write.
    bool MakeReadOnly() {
        if (!m_bMounted) return false;
        if (::mount(nullptr, m_strFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
        m_strWhy = "cannot remount " + m_strFolder + " read-only: " + std::strerror(errno);
        return false;
    }
    const std::string& Why() const { return m_strWhy; }
    const std::string& Folder() const { return m_strFolder; }

private:
    std::string m_strFolder;
    std::string m_strWhy;
    bool m_bMounted = false;
};

}  // namespace testmount
