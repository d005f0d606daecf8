#pragma once
// View 1: enter or select the database file, choose its format, start the recovery.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

class QFileDialog;

#include "InputChoice.h"
#include "WizardView.h"
#include "kit/KitWizardButton.h"

namespace tarnwick {
class CWorkerThread;
}

class COstrelTarnwickSQLView : public CWizardView {
    Q_OBJECT
public:
    COstrelTarnwickSQLView(COstrelTarnwickSQLApp* app, QWidget* parent);

    bool HandlesCommand(uint32_t id) const override;
    void OnCommand(uint32_t id) override;
    void OnUpdate() override;
    void OnShowView() override;
    void OnHideView() override;

    // Select: false when the user cancelled the dialog.
    bool OnSelect();
    void OnRecover();
    // A file chosen by any way: its boot page decides the format buttons when it can be read.
    void ChooseFile(const QString& path);

    QLineEdit* GetFileNameField() const { return m_pFileName; }
    QRadioButton* GetSql2000() const { return m_pSql2000; }
    QRadioButton* GetSql2005() const { return m_pSql2005; }
    QRadioButton* GetSql2008() const { return m_pSql2008; }
    tarnwick::CWorkerThread* GetRepairThread() const { return m_pRepairThread; }
    // A backup chosen is being opened; Select, Recover and other files wait for it.
    bool IsOpeningBackup() const { return m_pOpening != nullptr; }
    // Tests answer the file dialog: the returned path, or empty for Cancel.
    static void SetFileDialogAnswerForTesting(const QString* answer);
    // The chooser's start folder (that of the current path, else $HOME) and its filters.
    static void PrepareFileDialog(QFileDialog& dlg, const QString& currentPath);

protected:
    void LayoutControls(int cx, int cy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The data files chosen can be recovered, the primary file first; false when the user was
    // told why not, or gave up.
    bool CheckDataFiles();
    void StartOpeningBackup();
    void OnOpeningTick();
    void SetOpening(bool opening);
    // To the repair view, the engine started on the document's container.
    void StartRecovery();
    // Sets the format buttons from the file's boot page; false when the user declined an
    // unknown version.
    bool ApplyFileVersion(const QString& path, bool askOnUnknown);

    QLineEdit* m_pFileName;
    QRadioButton* m_pSql2000;
    QRadioButton* m_pSql2005;
    QRadioButton* m_pSql2008;
    tarnwick::kit::CKitWizardButton* m_pSelect;
    tarnwick::kit::CKitWizardButton* m_pRecover;
    QLabel* m_pHint;
    tarnwick::CWorkerThread* m_pRepairThread = nullptr;
    // A backup being opened on a worker: what it gives once bDone is set.
    struct STBackupOpening {
        tarnwick::STBackupRequest request;
        std::string strWhy;
        std::atomic<bool> bDone{false};
    };
    std::shared_ptr<STBackupOpening> m_pOpening;
    QTimer m_openingTimer;
};
