#pragma once
// View 4: the destination folder, Browse, what to write there (the output folder, a SQLite
// database or CSV files), Back and Save.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "WizardView.h"
#include "kit/KitWizardButton.h"

namespace tarnwick {
class CWorkerThread;
}

class CSavingView : public CWizardView {
    Q_OBJECT
public:
    CSavingView(COstrelTarnwickSQLApp* app, QWidget* parent);

    bool HandlesCommand(uint32_t id) const override;
    void OnCommand(uint32_t id) override;
    void OnUpdate() override;
    void OnSave();
    void OnBrowse();
    // The destination of the save that just finished is offered again, at the next save and
    // the next start; one that failed or was stopped is not.
    void RememberDestination();

    QLineEdit* GetDestinationField() const { return m_pField; }
    QRadioButton* GetOutputFolderChoice() const { return m_pOutputFolder; }
    QRadioButton* GetSqliteChoice() const { return m_pSqlite; }
    QRadioButton* GetCsvChoice() const { return m_pCsv; }
    QCheckBox* GetDeletedRowsChoice() const { return m_pDeletedRows; }
    tarnwick::CWorkerThread* GetSaveThread() const { return m_pSaveThread; }

protected:
    void LayoutControls(int cx, int cy) override;

private:
    QLineEdit* m_pField;
    QPushButton* m_pBrowse;
    tarnwick::kit::CKitWizardButton* m_pBack;
    tarnwick::kit::CKitWizardButton* m_pSave;
    QLabel* m_pLabel;
    QRadioButton* m_pOutputFolder;
    QRadioButton* m_pSqlite;
    QRadioButton* m_pCsv;
    QCheckBox* m_pDeletedRows;
    tarnwick::CWorkerThread* m_pSaveThread = nullptr;
    QString m_strStarted;
};
