#include "MessageBox.h"

#include "Settings.h"

namespace tarnwick {

STMessageLog& MessageLogForTesting() {
    static STMessageLog log;
    return log;
}

namespace {
// False when the test log took the message instead of a box.
bool Shown(const QString& text, QMessageBox::Icon icon) {
    STMessageLog& log = MessageLogForTesting();
    if (!log.bRecording) return true;
    log.texts.append(text);
    log.icons.append(icon);
    return false;
}
}  // namespace

void ShowInformation(QWidget* parent, const QString& text) {
    if (Shown(text, QMessageBox::Information)) QMessageBox::information(parent, kApplicationTitle, text, QMessageBox::Ok);
}

void ShowError(QWidget* parent, const QString& text) {
    if (Shown(text, QMessageBox::Critical)) QMessageBox::critical(parent, kApplicationTitle, text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const QString& text) {
    if (!Shown(text, QMessageBox::Question)) return MessageLogForTesting().bAnswerYes;
    return QMessageBox::question(parent, kApplicationTitle, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace tarnwick
