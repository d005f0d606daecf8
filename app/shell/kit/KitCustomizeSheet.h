#pragma once
// The Customize sheet: a keyboard page that edits the shortcuts of every command by category,
// and an options page for the toolbar look.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QListWidget;
class QTabWidget;
class QLabel;

namespace tarnwick::kit {

class CKitCommandBars;

class CKitCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    explicit CKitCustomizeSheet(CKitCommandBars* bars, QWidget* parent = nullptr);

    // Exposed for tests that drive the keyboard page.
    QComboBox* GetCategoryBox() const { return m_pCategory; }
    QListWidget* GetCommandList() const { return m_pCommands; }
    QListWidget* GetKeyList() const { return m_pKeys; }
    QKeySequenceEdit* GetNewKeyEdit() const { return m_pNewKey; }
    bool SelectCommand(uint32_t id);
    void Assign();
    // Asked before Assign takes a key from the command that holds it (the text names both);
    // false keeps the key where it is. Without one the key moves at once.
    void SetTakeOverQuestion(std::function<bool(const QString& question)> ask) { m_fnAskTakeOver = std::move(ask); }
    void RemoveSelectedKey();
    void ResetAll();

private:
    QWidget* CreateKeyboardPage();
    QWidget* CreateOptionsPage();
    void FillCommands();
    void FillKeys();
    uint32_t CurrentCommand() const;

    CKitCommandBars* m_pBars;
    QTabWidget* m_pTabs = nullptr;
    QComboBox* m_pCategory = nullptr;
    QListWidget* m_pCommands = nullptr;
    QListWidget* m_pKeys = nullptr;
    QKeySequenceEdit* m_pNewKey = nullptr;
    QLabel* m_pDescription = nullptr;
    QLabel* m_pAssignedTo = nullptr;
    std::function<bool(const QString&)> m_fnAskTakeOver;
    QCheckBox* m_pTextBelow = nullptr;
    QCheckBox* m_pToolTips = nullptr;
};

}  // namespace tarnwick::kit
