#pragma once
// Hands a folder, a file or an address to the desktop ("open" shows it, "explore" browses a
// folder). Tests record the requests instead, so no browser or file manager starts.
#include <QString>
#include <QStringList>

namespace tarnwick {

// A local path or a URL with a scheme. False when the desktop could not open it.
bool ShellOpen(const QString& target, const QString& verb = "open");
// What the user is told when that fails: the path, so it can be opened by hand.
QString CannotOpenMessage(const QString& target);

struct STShellOpenLog {
    bool bRecording = false;
    QStringList requests;  // "verb target"
    bool bFail = false;    // every request fails, as on a desktop without a file opener
};
STShellOpenLog& ShellOpenLogForTesting();

}  // namespace tarnwick
