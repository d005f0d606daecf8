#include "DirectoryManager.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileInfo>

#include "MessageBox.h"

QString CDirectoryManager::Shown(const QString& typed) {
    QString path = typed;
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == "/") return path;
    if (path == home) return "~";
    return path.startsWith(home + "/") ? "~" + path.mid(home.size()) : path;
}

bool CDirectoryManager::EnsureFolder(QWidget* parent, const QString& path) {
    if (QFileInfo(path).exists()) return true;
    if (!tarnwick::AskYesNo(parent, "Create " + Shown(path) + "?")) return false;
    QString why;
    CDirectoryManager().CreateNestedDirs(path, &why);
    if (QFileInfo(path).exists()) return true;
    tarnwick::ShowError(parent, "The destination folder \"" + path + "\" could not be created: " +
                                    (why.isEmpty() ? QString("the system gave no reason") : why) + ".");
    return false;
}

bool CDirectoryManager::CreateNestedDirs(const QString& path, QString* why) const {
    if (!path.contains('/')) return false;
    auto make = [why](const QString& dir) {
        if (::mkdir(QFile::encodeName(dir).constData(), 0777) != 0 && errno != EEXIST && why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
    };
    // Each prefix ending before a separator, left to right, then the whole path. Failures
    // (already there, the root itself, no rights) are left for the caller's existence test.
    for (int i = path.indexOf('/'); i >= 0; i = path.indexOf('/', i + 1)) {
        const QString prefix = path.left(i);
        if (!prefix.isEmpty()) make(prefix);
    }
    make(path);
    return true;
}
