#pragma once
// The document: the current recovery's container, owned here until another file is chosen.
#include <QString>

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
    // a new, empty container for the path.
    void SetFilePath(const QString& path);
    QString GetFilePath() const;
    void UpdateAllViews();
    void DeleteContainer();

    CSqlDataContainer* m_pContainer = nullptr;
    // What the container's recovery lost or guessed; written by the repair thread before it
    // ends, read by the views once it has.
    tarnwick::CRecoveryLosses m_losses;

private:
    COstrelTarnwickSQLApp* m_pApp;
};
