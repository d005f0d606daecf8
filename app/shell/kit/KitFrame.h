#pragma once
// The frame base: a main window whose status bar shows "Ready", the prompt of the command
// under the pointer and the Caps/Num/Scroll Lock indicators, and which owns the command bars
// and the docking pane manager.
#include <QLabel>
#include <QMainWindow>

#include "KitCommandBars.h"
#include "KitDockingPaneManager.h"

namespace tarnwick::kit {

class CKitStatusBar;

class CKitFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CKitFrame(QWidget* parent = nullptr);

    CKitCommandBars* GetCommandBars() const { return m_pCommandBars; }
    CKitDockingPaneManager* GetDockingPaneManager() const { return m_pPaneManager; }
    CKitStatusBar* GetStatusBar() const { return m_pStatusBar; }

protected:
    bool CreateStatusBar();
    void InstallDockingPanes();
    void CreateCommandBars();

private:
    CKitCommandBars* m_pCommandBars = nullptr;
    CKitDockingPaneManager* m_pPaneManager = nullptr;
    CKitStatusBar* m_pStatusBar = nullptr;
};

class CKitStatusBar : public QObject {
    Q_OBJECT
public:
    explicit CKitStatusBar(QMainWindow* frame);
    QString GetMessageText() const;
    // Lock key states as last seen; toggled by the key presses the frame sees.
    void SetLockState(int key, bool on);
    bool GetLockState(int key) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // What the program is doing, shown instead of "Ready" while there is no command prompt;
    // empty: "Ready" again.
    void SetActivity(const QString& text);
    QString GetActivity() const { return m_strActivity; }

private:
    void ShowIdle();
    QString m_strActivity;
    QMainWindow* m_pFrame;
    QLabel* m_pCaps;
    QLabel* m_pNum;
    QLabel* m_pScroll;
    bool m_bCaps = false, m_bNum = false, m_bScroll = false;
};

}  // namespace tarnwick::kit
