#pragma once
// View 6: where the output was written, a link to it, Open and Back.
#include "HyperLink.h"
#include "WizardView.h"
#include "kit/KitWizardButton.h"

class CSavedStatusView : public CWizardView {
    Q_OBJECT
public:
    CSavedStatusView(COstrelTarnwickSQLApp* app, QWidget* parent);

    bool HandlesCommand(uint32_t id) const override;
    void OnCommand(uint32_t id) override;
    CHyperLink* GetLink() const { return m_pLink; }
    QString GetOutputFolder() const;

protected:
    void LayoutControls(int cx, int cy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    tarnwick::kit::CKitWizardButton* m_pBack;
    tarnwick::kit::CKitWizardButton* m_pOpen;
    CHyperLink* m_pLink;
};
