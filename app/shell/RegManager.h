#pragma once
// The stored save location: read by the saving view, written by the Option dialog.
#include <QString>

class CRegManager {
public:
    // startDirectory: the process's directory at start, the base of the default location.
    explicit CRegManager(const QString& startDirectory);
    QString GetSaveLocation() const;
    bool SetSaveLocation(const QString& location);
    QString GetDefaultLocation() const;

private:
    QString m_strStartDirectory;
    QString m_strSubKey;
    QString m_strDefaultFolder;
};
