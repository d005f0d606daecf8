#pragma once
// "Backup Sets": the sets of a backup that holds several (kind, database, start, size), the one
// a recovery takes by default chosen; a log backup is listed but cannot be chosen.
#include <QDialog>
#include <functional>

#include "backup/BackupReader.h"

class QTreeWidget;

class CBackupSetDlg : public QDialog {
    Q_OBJECT
public:
    CBackupSetDlg(const ferrox::backup::CBackupReader& reader, QWidget* parent);
    // The set chosen, from 0; -1 when none is.
    int GetChosenSet() const;
    QTreeWidget* GetList() const { return m_pList; }
    // Tests answer the dialog without a user: when set, exec() hands them the dialog, shown,
    // and returns what they return.
    static void SetAnswerForTesting(std::function<int(CBackupSetDlg&)> answer) { s_answer = std::move(answer); }
    int exec() override;

private:
    QTreeWidget* m_pList;
    static std::function<int(CBackupSetDlg&)> s_answer;
};
