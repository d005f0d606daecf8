#include "DirectoryManager.h"

#include <QDir>

bool CDirectoryManager::CreateNestedDirs(const QString& path) const {
    if (!path.contains('/')) return false;
    // Each prefix ending before a separator, left to right, then the whole path. Failures
    // (already there, the root itself, no rights) are left for the caller's existence test.
    for (int i = path.indexOf('/'); i >= 0; i = path.indexOf('/', i + 1)) {
        const QString prefix = path.left(i);
        if (!prefix.isEmpty()) QDir().mkdir(prefix);
    }
    QDir().mkdir(path);
    return true;
}
