#include "MessageBox.h"

#include "Settings.h"

namespace tarnwick {

STMessageLog& MessageLogForTesting() {
    static STMessageLog log;
    return log;
}

void ShowInformation(QWidget* parent, const QString& text) {
    STMessageLog& log = MessageLogForTesting();
    if (log.bRecording) {
        log.texts.append(text);
        return;
    }
    QMessageBox::information(parent, kApplicationTitle, text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const QString& text) {
    STMessageLog& log = MessageLogForTesting();
    if (log.bRecording) {
        log.texts.append(text);
        return log.bAnswerYes;
    }
    return QMessageBox::question(parent, kApplicationTitle, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace tarnwick
