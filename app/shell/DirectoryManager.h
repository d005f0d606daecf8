#pragma once
// Creates every missing directory along a path; the caller tests the path afterwards.
#include <QString>

class CDirectoryManager {
public:
    // *why (when given) receives the system's reason of the last creation that failed other
    // than for a directory already there.
    bool CreateNestedDirs(const QString& path, QString* why = nullptr) const;
};
