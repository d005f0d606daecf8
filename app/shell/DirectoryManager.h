#pragma once
// Creates every missing directory along a path; the caller tests the path afterwards.
#include <QString>

class QWidget;

class CDirectoryManager {
public:
    // *why (when given) receives the system's reason of the last creation that failed other
    // than for a directory already there.
    bool CreateNestedDirs(const QString& path, QString* why = nullptr) const;
    // True when the folder is there: one that is not is made, with its parents, only once the
    // user has said yes to "Create ~/Recovered/a/b?"; a refusal of the file system is shown.
    static bool EnsureFolder(QWidget* parent, const QString& path);
    // The path as a user reads it: the home folder as "~".
    static QString Shown(const QString& typed);
};
