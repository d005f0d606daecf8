#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace tarnwick {

STShellOpenLog& ShellOpenLogForTesting() {
    static STShellOpenLog log;
    return log;
}

bool ShellOpen(const QString& target, const QString& verb) {
    STShellOpenLog& log = ShellOpenLogForTesting();
    if (log.bRecording) {
        log.requests.append(verb + " " + target);
        return !log.bFail;
    }
    // The desktop has one action for both verbs: a folder opens in the file manager.
    const QUrl url = QUrl(target).scheme().size() > 1 ? QUrl(target) : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

QString CannotOpenMessage(const QString& target) {
    return "\"" + target + "\" could not be opened: no program on this desktop opens it.\r\nOpen it by hand.";
}

}  // namespace tarnwick
