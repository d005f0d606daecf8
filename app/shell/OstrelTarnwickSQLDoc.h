#pragma once
// The document: the current recovery's container, owned here until another file is chosen.
#include <QString>

#include "InputChoice.h"
#include "RecoveryLosses.h"

class CSqlDataContainer;
class COstrelTarnwickSQLApp;

class COstrelTarnwickSQLDoc {
public:
    explicit COstrelTarnwickSQLDoc(COstrelTarnwickSQLApp* app) : m_pApp(app) {}
    ~COstrelTarnwickSQLDoc();
    COstrelTarnwickSQLDoc(const COstrelTarnwickSQLDoc&) = delete;
    COstrelTarnwickSQLDoc& operator=(const COstrelTarnwickSQLDoc&) = delete;

    // Throws the previous recovery away (its record store and long-value files with it) and starts
    // a new, empty container for the files the text names (one path, or several quoted, as
    // SplitFileList reads them): the first is the file the container is named by, a backup's
    // first file or the primary data file; the others its more files.
    void SetFilePath(const QString& text);
    // The first file.
    QString GetFilePath() const;
    // The container is to be recovered from the backup: its files in the order it reads them.
    void SetBackup(tarnwick::STBackupRequest request);
    // Every file, in the path field's form.
    QString GetFileText() const { return tarnwick::JoinFileList(m_files); }
    const QStringList& GetFiles() const { return m_files; }
    void UpdateAllViews();
    void DeleteContainer();

    CSqlDataContainer* m_pContainer = nullptr;
    // What the container's recovery lost or guessed; written by the repair thread before it
    // ends, read by the views once it has.
    tarnwick::CRecoveryLosses m_losses;
    // The backup the container is recovered from, once the first view has opened it; its
    // reader is null for data files.
    tarnwick::STBackupRequest m_backup;

private:
    QStringList m_files;
    COstrelTarnwickSQLApp* m_pApp;
};
