#pragma once
// The program's message boxes. Tests record the texts instead of showing them, so the whole
// wizard can be driven without a user.
#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace tarnwick {

// Information icon, OK button.
void ShowInformation(QWidget* parent, const QString& text);
// Error icon, OK button: something the user asked for did not happen.
void ShowError(QWidget* parent, const QString& text);
// Question icon, Yes and No; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);

struct STMessageLog {
    bool bRecording = false;
    bool bAnswerYes = true;
    QStringList texts;
    QList<QMessageBox::Icon> icons;  // one for each text
};
STMessageLog& MessageLogForTesting();

}  // namespace tarnwick
