#pragma once
// Creates every missing directory along a path; the caller tests the path afterwards.
#include <QString>

class CDirectoryManager {
public:
    bool CreateNestedDirs(const QString& path) const;
};
