#pragma once
// View 5: the export's progress bar, its step texts and Stop.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <memory>

#include "QtProgressWindow.h"
#include "WizardView.h"
#include "kit/KitWizardButton.h"

class CSavingProgressView : public CWizardView {
    Q_OBJECT
public:
    CSavingProgressView(COstrelTarnwickSQLApp* app, QWidget* parent);

    bool HandlesCommand(uint32_t id) const override;
    void OnCommand(uint32_t id) override;
    void OnTimerTick() override;
    void OnShowView() override;
    void OnHideView() override;
    void OnStop();

    CProgressWindow* GetProgressWindow() const { return m_pProgressWnd.get(); }
    QProgressBar* GetProgressBar() const { return m_pProgress; }
    QPlainTextEdit* GetStepTexts() const { return m_pSteps; }
    tarnwick::kit::CKitWizardButton* GetStopButton() const { return m_pStop; }

protected:
    void LayoutControls(int cx, int cy) override;

private:
    // The scripts' steps, then the rows written out; the status bar says which and how far.
    void UpdateProgress();
    QProgressBar* m_pProgress;
    QPlainTextEdit* m_pSteps;
    tarnwick::kit::CKitWizardButton* m_pStop;
    std::unique_ptr<tarnwick::CQtProgressWindow> m_pProgressWnd;
};
