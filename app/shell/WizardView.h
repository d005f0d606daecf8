#pragma once
// Base of the six wizard views: paints the skin, lays its controls out on every resize,
// owns the view's single 500 ms timer and receives the commands routed to the active view.
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "WizardTransitions.h"

class COstrelTarnwickSQLApp;
class QAbstractButton;

class CWizardView : public QWidget {
    Q_OBJECT
public:
    CWizardView(COstrelTarnwickSQLApp* app, int position, QWidget* parent);

    int GetPosition() const { return m_nPosition; }
    uint32_t GetChildId() const { return m_nChildId; }
    void SetChildId(uint32_t id) { m_nChildId = id; }

    // Commands routed to the active view; a command it does not handle is disabled.
    virtual bool HandlesCommand(uint32_t id) const;
    virtual void OnCommand(uint32_t id);
    // Notifications of controls outside the view (the table tree of a docking pane).
    virtual void OnNotify(uint32_t controlId) { (void)controlId; }
    // The document updated all its views.
    virtual void OnUpdate() {}
    virtual void OnTimerTick() {}
    // Called by ShiftView right after the view was shown or hidden.
    virtual void OnShowView() {}
    virtual void OnHideView() {}

    bool IsTimerRunning() const { return m_timer.isActive(); }
    void StartTimer() { m_timer.start(); }
    // A view whose figures change quickly polls more often than the wizard's period.
    void SetTimerInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    void StopTimer() { m_timer.stop(); }
    // Tests step the timer by hand instead of waiting for it.
    void FireTimerForTesting() { OnTimerTick(); }

protected:
    virtual void LayoutControls(int cx, int cy) = 0;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The button Enter presses.
    void SetDefaultButton(QAbstractButton* button) { m_pDefaultButton = button; }
    COstrelTarnwickSQLApp* App() const { return m_pApp; }
    // Connects a control's clicks to OnCommand with its id, as a window's buttons would.
    void RouteClicks(QAbstractButton* button, uint32_t id);

    COstrelTarnwickSQLApp* m_pApp;
    int m_cx = 0;
    int m_cy = 0;

private:
    int m_nPosition;
    uint32_t m_nChildId;
    QTimer m_timer;
    QAbstractButton* m_pDefaultButton = nullptr;
};
