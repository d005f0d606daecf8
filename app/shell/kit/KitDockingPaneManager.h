#pragma once
// Docking panes by id over QDockWidget. A pane is created without a window; the manager asks
// its owner for one (paneAboutToShow) the first time the pane is shown.
#include <QDockWidget>
#include <QMap>
#include <QObject>
#include <cstdint>

class QMainWindow;
class QSettings;

namespace tarnwick::kit {

class CKitDockingPane : public QDockWidget {
    Q_OBJECT
public:
    CKitDockingPane(uint32_t id, const QString& title, QWidget* parent);
    uint32_t GetId() const { return m_nId; }
    bool IsValid() const { return widget() != nullptr && m_bAttached; }
    void Attach(QWidget* window);

private:
    uint32_t m_nId;
    bool m_bAttached = false;
};

class CKitDockingPaneManager : public QObject {
    Q_OBJECT
public:
    explicit CKitDockingPaneManager(QMainWindow* site);

    CKitDockingPane* CreatePane(uint32_t id, const QString& title, const QSize& size, Qt::DockWidgetArea side,
                                CKitDockingPane* neighbour = nullptr);
    CKitDockingPane* FindPane(uint32_t id) const { return m_panes.value(id, nullptr); }
    void ShowPane(uint32_t id);
    void ClosePane(uint32_t id);
    bool IsPaneClosed(uint32_t id) const;
    void CloseAll();
    void SetIcons(const QList<uint32_t>& ids, const QList<QPixmap>& icons);
    void SaveLayout(QSettings& settings, const QString& section) const;
    void LoadLayout(QSettings& settings, const QString& section);

signals:
    // Sent before a pane is shown; the receiver attaches a window when the pane has none.
    void paneAboutToShow(CKitDockingPane* pane);

private:
    QMainWindow* m_pSite;
    QMap<uint32_t, CKitDockingPane*> m_panes;
};

}  // namespace tarnwick::kit
