#pragma once
// The stored save location: read by the saving view, written by the Option dialog and by
// every save started (the destination chosen last is offered again).
#include <QString>

class CRegManager {
public:
    // The default location is ~/Recovered/; startDirectory (the process's directory at start)
    // stands in when there is no home folder.
    explicit CRegManager(const QString& startDirectory);
    QString GetSaveLocation() const;
    bool SetSaveLocation(const QString& location);
    QString GetDefaultLocation() const;

private:
    QString m_strStartDirectory;
    QString m_strSubKey;
    QString m_strDefaultFolder;
};
