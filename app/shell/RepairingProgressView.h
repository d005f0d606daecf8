#pragma once
// View 2: the recovery's progress bar, counters, status line and Stop.
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <memory>

#include "QtProgressWindow.h"
#include "WizardView.h"
#include "kit/KitWizardButton.h"

class CRepairingProgressView : public CWizardView {
    Q_OBJECT
public:
    CRepairingProgressView(COstrelTarnwickSQLApp* app, QWidget* parent);

    bool HandlesCommand(uint32_t id) const override;
    void OnCommand(uint32_t id) override;
    void OnTimerTick() override;
    void OnShowView() override;
    void OnHideView() override;
    void OnStop();

    QProgressBar* GetProgressBar() const { return m_pProgress; }
    QLabel* GetStatusLine() const { return m_pStatus; }
    QLabel* GetCounterValue(int i) const { return m_pValues[i]; }
    tarnwick::kit::CKitWizardButton* GetStopButton() const { return m_pStop; }

protected:
    void LayoutControls(int cx, int cy) override;

private:
    void ResetCounters();
    void UpdateCounters();
    // Places the bar by the catalog steps, then by the data pages read of those to read, and
    // says in the status bar what is being read; the bar never goes back.
    void UpdateProgress();
    QProgressBar* m_pProgress;
    QLabel* m_pStatus;
    QGroupBox* m_pGroup;
    QLabel* m_pLabels[8];
    QLabel* m_pValues[8];
    tarnwick::kit::CKitWizardButton* m_pStop;
    std::unique_ptr<tarnwick::CQtProgressWindow> m_pProgressWnd;
};
