#include "Settings.h"

#include "PreviewConversion.h"

namespace tarnwick {

std::unique_ptr<QSettings> CreateProfileSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kProfileOrganization,
                                       kApplicationTitle);
}

void NoteRecoveredFile(const QString& path) {
    auto settings = CreateProfileSettings();
    settings->setValue(kLastFileKey, path);
    QStringList recent = settings->value(kRecentFilesKey).toStringList();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kMaxRecentFiles) recent.removeLast();
    settings->setValue(kRecentFilesKey, recent);
}

bool IsPreviewDatesIso() { return CreateProfileSettings()->value(kPreviewDatesKey).toString() == "iso"; }

void ApplyPreviewDateSetting() {
    preview::SetDateStyle(IsPreviewDatesIso() ? preview::EDateStyle::kIso : preview::EDateStyle::kLocale);
}

void SetPreviewDatesIso(bool iso) {
    CreateProfileSettings()->setValue(kPreviewDatesKey, iso ? "iso" : "locale");
    ApplyPreviewDateSetting();
}

QStringList GetRecentFiles() { return CreateProfileSettings()->value(kRecentFilesKey).toStringList(); }

}  // namespace tarnwick
