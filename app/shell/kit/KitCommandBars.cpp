#include "KitCommandBars.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>

namespace tarnwick::kit {

CKitCommandBars::CKitCommandBars(QMainWindow* site) : QObject(site), m_pSite(site) {}

QAction* CKitCommandBars::AddCommand(const STCommandInfo& info) {
    if (QAction* existing = GetAction(info.nId)) return existing;
    auto* action = new QAction(info.strText, m_pSite);
    action->setObjectName(QString("Command%1").arg(info.nId));
    action->setData(info.nId);
    action->setStatusTip(info.strPrompt);
    action->setToolTip(info.strTooltip.isEmpty() ? QString(info.strText).remove('&') : info.strTooltip);
    action->setIconText(info.strTooltip.isEmpty() ? QString(info.strText).remove('&') : info.strTooltip);
    // Shortcuts act while any part of the frame has the focus, also the docking panes.
    action->setShortcutContext(Qt::WindowShortcut);
    m_pSite->addAction(action);
    const uint32_t id = info.nId;
    connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
    m_actions.insert(id, action);
    m_infos.insert(id, info);
    m_order.append(id);
    return action;
}

const STCommandInfo* CKitCommandBars::GetInfo(uint32_t id) const {
    auto it = m_infos.constFind(id);
    return it == m_infos.constEnd() ? nullptr : &it.value();
}

QStringList CKitCommandBars::GetCategories() const {
    QStringList out;
    for (uint32_t id : m_order) {
        const QString& c = m_infos[id].strCategory;
        if (!c.isEmpty() && !out.contains(c)) out.append(c);
    }
    return out;
}

QMenuBar* CKitCommandBars::SetMenu(const QString& title) {
    QMenuBar* bar = m_pSite->menuBar();
    bar->setObjectName("MenuBar");
    bar->setWindowTitle(title);
    return bar;
}

QToolBar* CKitCommandBars::AddToolBar(const QString& title, const QList<int>& idsAndSeparators) {
    m_pToolBar = new QToolBar(title, m_pSite);
    m_pToolBar->setObjectName(title);
    m_pToolBar->setIconSize(QSize(32, 32));
    for (int id : idsAndSeparators) {
        if (id == 0)
            m_pToolBar->addSeparator();
        else if (QAction* a = GetAction(static_cast<uint32_t>(id)))
            m_pToolBar->addAction(a);
    }
    m_pSite->addToolBar(Qt::TopToolBarArea, m_pToolBar);
    ShowTextBelowIcons(m_bTextBelowIcons);
    return m_pToolBar;
}

void CKitCommandBars::SetIcons(const QList<uint32_t>& ids, const QList<QIcon>& icons) {
    for (int i = 0; i < ids.size() && i < icons.size(); ++i)
        if (QAction* a = GetAction(ids[i])) a->setIcon(icons[i]);
}

void CKitCommandBars::ShowTextBelowIcons(bool below) {
    m_bTextBelowIcons = below;
    if (m_pToolBar) m_pToolBar->setToolButtonStyle(below ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void CKitCommandBars::ShowToolTips(bool show) {
    m_bShowToolTips = show;
    for (QAction* a : m_actions) {
        const STCommandInfo& info = m_infos[a->data().toUInt()];
        a->setToolTip(show ? (info.strTooltip.isEmpty() ? QString(info.strText).remove('&') : info.strTooltip)
                           : QString(" "));
    }
}

void CKitCommandBars::SetAccelerators(const QMap<uint32_t, QList<QKeySequence>>& table) {
    m_defaultKeys = table;
    ResetShortcuts();
}

QList<QKeySequence> CKitCommandBars::GetShortcuts(uint32_t id) const {
    QAction* a = GetAction(id);
    return a ? a->shortcuts() : QList<QKeySequence>();
}

void CKitCommandBars::SetShortcuts(uint32_t id, const QList<QKeySequence>& keys) {
    // A key belongs to one command only: taking it for this one frees it elsewhere.
    for (const QKeySequence& key : keys) {
        const uint32_t holder = FindCommandByKey(key);
        if (holder != 0 && holder != id) {
            QList<QKeySequence> others = GetShortcuts(holder);
            others.removeAll(key);
            GetAction(holder)->setShortcuts(others);
        }
    }
    if (QAction* a = GetAction(id)) a->setShortcuts(keys);
}

void CKitCommandBars::ResetShortcuts() {
    for (QAction* a : m_actions) a->setShortcuts(QList<QKeySequence>());
    for (auto it = m_defaultKeys.constBegin(); it != m_defaultKeys.constEnd(); ++it)
        if (QAction* a = GetAction(it.key())) a->setShortcuts(it.value());
}

uint32_t CKitCommandBars::FindCommandByKey(const QKeySequence& key) const {
    for (QAction* a : m_actions)
        if (a->shortcuts().contains(key)) return a->data().toUInt();
    return 0;
}

void CKitCommandBars::LoadShortcuts(QSettings& settings, const QString& section) {
    settings.beginGroup(section + "/Shortcuts");
    const QStringList keys = settings.childKeys();
    for (const QString& k : keys) {
        bool ok = false;
        const uint32_t id = k.toUInt(&ok);
        QAction* a = ok ? GetAction(id) : nullptr;
        if (!a) continue;  // a command this build no longer has: keep the defaults
        QList<QKeySequence> seqs;
        for (const QString& s : settings.value(k).toStringList()) {
            QKeySequence seq = QKeySequence::fromString(s, QKeySequence::PortableText);
            if (!seq.isEmpty()) seqs.append(seq);
        }
        a->setShortcuts(seqs);
    }
    settings.endGroup();
}

void CKitCommandBars::SaveShortcuts(QSettings& settings, const QString& section) const {
    settings.beginGroup(section + "/Shortcuts");
    settings.remove("");
    for (uint32_t id : m_order) {
        QStringList list;
        for (const QKeySequence& s : GetShortcuts(id)) list.append(s.toString(QKeySequence::PortableText));
        settings.setValue(QString::number(id), list);
    }
    settings.endGroup();
}

void CKitCommandBars::LoadOptions(QSettings& settings, const QString& section) {
    ShowTextBelowIcons(settings.value(section + "/Options/TextBelowIcons", m_bTextBelowIcons).toBool());
    ShowToolTips(settings.value(section + "/Options/ShowToolTips", m_bShowToolTips).toBool());
}

void CKitCommandBars::SaveOptions(QSettings& settings, const QString& section) const {
    settings.setValue(section + "/Options/TextBelowIcons", m_bTextBelowIcons);
    settings.setValue(section + "/Options/ShowToolTips", m_bShowToolTips);
}

void CKitCommandBars::LoadBarState(QSettings& settings, const QString& section) {
    const QByteArray state = settings.value(section + "/BarState").toByteArray();
    if (!state.isEmpty()) m_pSite->restoreState(state, 1);
    // Buttons the user removed or reordered on the toolbar.
    const QStringList buttons = settings.value(section + "/StandardButtons").toStringList();
    if (m_pToolBar && !buttons.isEmpty()) {
        m_pToolBar->clear();
        for (const QString& b : buttons) {
            if (b == "-") {
                m_pToolBar->addSeparator();
            } else if (QAction* a = GetAction(b.toUInt())) {
                m_pToolBar->addAction(a);
            }
        }
    }
}

void CKitCommandBars::SaveBarState(QSettings& settings, const QString& section) const {
    settings.setValue(section + "/BarState", m_pSite->saveState(1));
    if (!m_pToolBar) return;
    QStringList buttons;
    for (QAction* a : m_pToolBar->actions()) buttons.append(a->isSeparator() ? QString("-") : a->data().toString());
    settings.setValue(section + "/StandardButtons", buttons);
}

}  // namespace tarnwick::kit
