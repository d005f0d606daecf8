#pragma once
// What the first view recovers from the files the user chose: a backup (its stripes, or a full
// backup and a differential taken after it) and the set of it to read, or a primary data file
// with the secondary files chosen with it. The checks and their words are shared with the
// command line (util/RecoveryInput.h); only the asking is the program's own.
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

class QWidget;

namespace ferrox::backup {
class CBackupReader;
}

namespace tarnwick {

// The path field and the recent files hold several files as "a.bak" "b.bak", the way the file
// chooser gives them; a text that names an existing file is that one file.
QStringList SplitFileList(const QString& text);
QString JoinFileList(const QStringList& files);

// A backup to recover: its files opened together in the order they were written, and the set
// chosen (from 1).
struct STBackupRequest {
    std::shared_ptr<ferrox::backup::CBackupReader> pReader;
    uint32_t nSet = 0;
    QStringList files;
};

// The first view's words for a backup that cannot be recovered, with the command line's reason.
std::string BackupRefusedMessage(const std::string& path, const std::string& why);

// Every file chosen with a backup is a backup too; false when one is not (the user was told).
bool CheckBackupFiles(QWidget* parent, const QStringList& files);
// Opens the backup's files together, in the order they were written. A worker's job: the sets
// of a damaged backup are looked for far into it. The reader is null, with *why, when the files
// cannot be opened as one backup.
STBackupRequest OpenBackup(const QStringList& files, std::string* why);
// Takes the last full backup of the opened files, or asks which set when they hold several.
// False when no recovery is to start: the user was told why (why: the opening's reason), or
// cancelled.
bool ChooseBackupSet(QWidget* parent, STBackupRequest* request, const std::string& why);

// The data files to recover, the primary file first and the others its secondary files. A
// secondary file chosen alone names its primary file: the one beside it is offered instead, or
// the user is told to choose it. Empty when no recovery is to start (the user was told why).
QStringList ChooseDataFiles(QWidget* parent, const QStringList& files);

}  // namespace tarnwick
