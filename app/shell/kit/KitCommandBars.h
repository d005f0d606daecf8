#pragma once
// Command bars over Qt actions: one action per command id, the menu bar, the "Standard"
// toolbar, and a shortcut manager whose keys the user can edit and which persist under a
// profile section.
#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <cstdint>

class QMainWindow;
class QMenu;
class QMenuBar;
class QSettings;
class QToolBar;

namespace tarnwick::kit {

struct STCommandInfo {
    uint32_t nId = 0;
    QString strText;     // menu text, '&' marks the mnemonic
    QString strPrompt;   // status bar prompt
    QString strTooltip;  // short name: tooltip and toolbar text
    QString strCategory; // menu the command lives in
};

class CKitCommandBars : public QObject {
    Q_OBJECT
public:
    explicit CKitCommandBars(QMainWindow* site);

    QAction* AddCommand(const STCommandInfo& info);
    QAction* GetAction(uint32_t id) const { return m_actions.value(id, nullptr); }
    const STCommandInfo* GetInfo(uint32_t id) const;
    QList<uint32_t> GetCommandIds() const { return m_order; }
    QStringList GetCategories() const;

    QMenuBar* SetMenu(const QString& title);
    QToolBar* AddToolBar(const QString& title, const QList<int>& idsAndSeparators);
    QToolBar* GetToolBar() const { return m_pToolBar; }
    void SetIcons(const QList<uint32_t>& ids, const QList<QIcon>& icons);
    void ShowTextBelowIcons(bool below);
    bool IsTextBelowIcons() const { return m_bTextBelowIcons; }
    void ShowToolTips(bool show);
    bool IsShowToolTips() const { return m_bShowToolTips; }

    // The shortcut manager.
    void SetAccelerators(const QMap<uint32_t, QList<QKeySequence>>& table);
    QList<QKeySequence> GetShortcuts(uint32_t id) const;
    void SetShortcuts(uint32_t id, const QList<QKeySequence>& keys);
    void ResetShortcuts();
    // Which command holds the key, 0 when none.
    uint32_t FindCommandByKey(const QKeySequence& key) const;

    void LoadShortcuts(QSettings& settings, const QString& section);
    void SaveShortcuts(QSettings& settings, const QString& section) const;
    void LoadOptions(QSettings& settings, const QString& section);
    void SaveOptions(QSettings& settings, const QString& section) const;
    void LoadBarState(QSettings& settings, const QString& section);
    void SaveBarState(QSettings& settings, const QString& section) const;

signals:
    void commandTriggered(uint32_t id);

private:
    QMainWindow* m_pSite;
    QMap<uint32_t, QAction*> m_actions;
    QMap<uint32_t, STCommandInfo> m_infos;
    QList<uint32_t> m_order;
    QMap<uint32_t, QList<QKeySequence>> m_defaultKeys;
    QToolBar* m_pToolBar = nullptr;
    bool m_bTextBelowIcons = true;
    bool m_bShowToolTips = true;
};

}  // namespace tarnwick::kit
