#pragma once
// The main frame: menu bar, "Standard" toolbar, status bar, the "Tables" and "Summary"
// docking panes, the client area the views take turns in, command routing and closing.
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "kit/KitFrame.h"

class COstrelTarnwickSQLApp;
class CWizardView;
class CDeleteTempFilesDlg;
class QGridLayout;
class QTimer;
class QMenu;
class QResizeEvent;

class CMainFrame : public tarnwick::kit::CKitFrame {
    Q_OBJECT
public:
    explicit CMainFrame(COstrelTarnwickSQLApp* app);
    ~CMainFrame() override;

    bool Create();
    QWidget* GetClientArea() const { return m_pClient; }
    void AddView(CWizardView* view);

    QTreeWidget* GetTableTree();
    // File > Recent Files: the files recovered before, the latest first; one is chosen as
    // Select chooses a file, on the first view only.
    QMenu* GetRecentFilesMenu() const { return m_pRecentMenu; }
    void OpenRecentFile(const QString& path);
    QPlainTextEdit* GetSummaryEdit();
    CDeleteTempFilesDlg* GetDeleteTempFilesDialog() const { return m_pDeleteDlg; }
    // Follows the removal of a discarded recovery's files in the status bar, and with the
    // dialog when there are many; both go when the files are gone.
    void ShowCleanupProgress(bool withDialog);
    // Widens the Tables pane to its longest name, up to a third of the window.
    void FitTablesPane();

    // Runs a command as the menus and the toolbar do: the active view first, then the frame.
    void OnCommand(uint32_t id);
    // Enables the commands the active view or the frame handles, and sets the check marks.
    void UpdateCommandUI();
    // The state that survives a restart.
    void SaveFrameState();
    void LoadFrameState();
    // The close request of algorithm "closing while work runs"; true when the frame closed.
    bool RequestClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateCommands();
    void CreatePanes();
    void OnPaneAboutToShow(tarnwick::kit::CKitDockingPane* pane);
    bool HandlesFrameCommand(uint32_t id) const;
    void OnHelp();
    void OnOption();
    void OnCustomize();
    void OnAbout();
    void OpenHomePage();
    void OnCleanupTick();
    void FillRecentFilesMenu();

    COstrelTarnwickSQLApp* m_pApp;
    QWidget* m_pClient = nullptr;
    QGridLayout* m_pClientLayout = nullptr;
    QTreeWidget* m_pTree = nullptr;
    QPlainTextEdit* m_pSummary = nullptr;
    CDeleteTempFilesDlg* m_pDeleteDlg = nullptr;
    bool m_bClosing = false;
    QTimer* m_pCleanupTimer = nullptr;
    QMenu* m_pRecentMenu = nullptr;
    size_t m_nCleanupTotal = 0;
    // The width the panes were given (by the user, or at the start), which a narrower window
    // may take from them, and the window's width it was seen at.
    int m_nPaneWidth = 0;
    int m_nFrameWidth = 0;
    bool m_bPanesPlaced = false;
};
