#pragma once
// Where the program keeps what it remembers between runs: one user-scope settings store
// holding the profile sections ("CommandBars", "NormalLayout", "Settings") and the save
// location under the key the program has always used.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarnwick {

inline const char* kProfileOrganization = "Local AppWizard-Generated Applications";
inline const char* kApplicationTitle = "Tarnwick for SQL Database";
inline const char* kSaveLocationKey = "SOFTWARE/TarnwickSQL/RecLocation";
inline const char* kHomePageKey = "Settings/HomePage";
inline const char* kHelpFileKey = "Settings/HelpFile";
inline const char* kLastFileKey = "Settings/LastFile";              // the file of the last recovery started
inline const char* kWindowGeometryKey = "Settings/WindowGeometry";  // the frame's place and size at exit
inline const char* kRecentFilesKey = "Settings/RecentFiles";        // files recovered, the latest first
inline constexpr int kMaxRecentFiles = 8;
inline const char* kPreviewDatesKey = "Settings/PreviewDates";      // "locale" (the default) or "iso"
inline const char* kSingleInstanceName = "tolvar_{264B2764-1007-42f9-95A3-252F648A5CAA}";

std::unique_ptr<QSettings> CreateProfileSettings();

// A recovery of the file starts: it becomes the last file and the first of the recent files.
void NoteRecoveredFile(const QString& path);
QStringList GetRecentFiles();
// The preview's date style from the settings; SetPreviewDatesIso stores it and applies it.
void ApplyPreviewDateSetting();
bool IsPreviewDatesIso();
void SetPreviewDatesIso(bool iso);

}  // namespace tarnwick
