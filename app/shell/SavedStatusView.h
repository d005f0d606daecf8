#pragma once
// View 6: where the output was written, a link to it, what the recovery lost with a link to the
// report that names it, Open and Back.
#include "HyperLink.h"
#include "WizardView.h"
#include "kit/KitWizardButton.h"

class CSavedStatusView : public CWizardView {
    Q_OBJECT
public:
    CSavedStatusView(COstrelTarnwickSQLApp* app, QWidget* parent);

    bool HandlesCommand(uint32_t id) const override;
    void OnCommand(uint32_t id) override;
    void OnShowView() override;
    CHyperLink* GetLink() const { return m_pLink; }
    // Opens the recovery report; hidden when nothing was lost or no report file was written.
    CHyperLink* GetReportLink() const { return m_pReportLink; }
    QString GetOutputFolder() const;
    // "Saved to the folder:" or "Saved to the database file:".
    QString GetCaption() const { return m_strCaption; }
    // How many losses or guesses the report names, and where; empty when none.
    QString GetLossCaption() const { return m_strLossCaption; }

protected:
    void LayoutControls(int cx, int cy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    tarnwick::kit::CKitWizardButton* m_pBack;
    tarnwick::kit::CKitWizardButton* m_pOpen;
    CHyperLink* m_pLink;
    CHyperLink* m_pReportLink;
    QString m_strCaption;
    QString m_strLossCaption;
};
