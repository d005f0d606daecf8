#include "RegManager.h"

#include <QDir>

#include "Settings.h"

CRegManager::CRegManager(const QString& startDirectory)
    : m_strStartDirectory(startDirectory), m_strSubKey(tarnwick::kSaveLocationKey), m_strDefaultFolder("Recovered") {}

QString CRegManager::GetDefaultLocation() const {
    // Under the user's home, where a desktop user looks for what a program made; the start
    // directory (the build tree, /, the desktop's own folder) only when there is no home.
    QString base = QDir::homePath();
    if (base.isEmpty() || base == "/") base = m_strStartDirectory;
    if (!base.endsWith('/')) base += '/';
    return base + m_strDefaultFolder + '/';
}

QString CRegManager::GetSaveLocation() const {
    auto settings = tarnwick::CreateProfileSettings();
    // Any length is kept: a long path reads back as it was written.
    const QString value = settings->value(m_strSubKey).toString();
    return value.isEmpty() ? GetDefaultLocation() : value;
}

bool CRegManager::SetSaveLocation(const QString& location) {
    auto settings = tarnwick::CreateProfileSettings();
    settings->setValue(m_strSubKey, location);
    settings->sync();
    return settings->status() == QSettings::NoError;
}
