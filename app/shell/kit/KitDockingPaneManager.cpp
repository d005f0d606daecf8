#include "KitDockingPaneManager.h"

#include <QLabel>
#include <QMainWindow>
#include <QSettings>

namespace tarnwick::kit {

CKitDockingPane::CKitDockingPane(uint32_t id, const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_nId(id) {
    setObjectName(QString("Pane%1").arg(id));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void CKitDockingPane::Attach(QWidget* window) {
    setWidget(window);
    m_bAttached = window != nullptr;
}

CKitDockingPaneManager::CKitDockingPaneManager(QMainWindow* site) : QObject(site), m_pSite(site) {}

CKitDockingPane* CKitDockingPaneManager::CreatePane(uint32_t id, const QString& title, const QSize& size,
                                                   Qt::DockWidgetArea side, CKitDockingPane* neighbour) {
    auto* pane = new CKitDockingPane(id, title, m_pSite);
    if (neighbour)
        m_pSite->splitDockWidget(neighbour, pane, Qt::Vertical);
    else
        m_pSite->addDockWidget(side, pane);
    m_pSite->resizeDocks({pane}, {size.width()}, Qt::Horizontal);
    m_panes.insert(id, pane);
    return pane;
}

void CKitDockingPaneManager::ShowPane(uint32_t id) {
    CKitDockingPane* pane = FindPane(id);
    if (!pane) return;
    if (!pane->IsValid()) emit paneAboutToShow(pane);
    pane->show();
    pane->raise();
}

void CKitDockingPaneManager::ClosePane(uint32_t id) {
    if (CKitDockingPane* pane = FindPane(id)) pane->hide();
}

bool CKitDockingPaneManager::IsPaneClosed(uint32_t id) const {
    CKitDockingPane* pane = FindPane(id);
    return !pane || pane->isHidden();
}

void CKitDockingPaneManager::CloseAll() {
    for (CKitDockingPane* pane : m_panes) pane->hide();
}

void CKitDockingPaneManager::SetIcons(const QList<uint32_t>& ids, const QList<QPixmap>& icons) {
    for (int i = 0; i < ids.size() && i < icons.size(); ++i)
        if (CKitDockingPane* pane = FindPane(ids[i])) pane->setWindowIcon(QIcon(icons[i]));
}

void CKitDockingPaneManager::SaveLayout(QSettings& settings, const QString& section) const {
    settings.setValue(section + "/Layout", m_pSite->saveState(2));
}

void CKitDockingPaneManager::LoadLayout(QSettings& settings, const QString& section) {
    const QByteArray state = settings.value(section + "/Layout").toByteArray();
    if (!state.isEmpty()) m_pSite->restoreState(state, 2);
}

}  // namespace tarnwick::kit
