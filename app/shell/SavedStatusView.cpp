#include "SavedStatusView.h"

#include <QPainter>

#include "TextColours.h"
#include "CommandIds.h"
#include "ExcelIMageDC.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "MessageBox.h"
#include "ShellOpen.h"
#include "ViewLayouts.h"
#include "catalog/SqlDataContainer.h"
#include "kit/KitArtwork.h"

using namespace tarnwick::cmd;

CSavedStatusView::CSavedStatusView(COstrelTarnwickSQLApp* app, QWidget* parent)
    : CWizardView(app, tarnwick::kViewSavedStatus, parent) {
    setObjectName("CSavedStatusView");
    const QFont& font = app->GetUIFont();
    m_pBack = new tarnwick::kit::CKitWizardButton("&Back", tarnwick::kit::kButtonBack, ID_SHIFT_BACK, this);
    m_pOpen = new tarnwick::kit::CKitWizardButton("&Open", tarnwick::kit::kButtonSelect, ID_OPEN_FOLDER, this);
    m_pBack->setFont(font);
    m_pOpen->setFont(font);
    m_pLink = new CHyperLink(IDC_STATIC_TEXT, this);
    RouteClicks(m_pBack, ID_SHIFT_BACK);
    RouteClicks(m_pOpen, ID_OPEN_FOLDER);
    SetDefaultButton(m_pOpen);
}

QString CSavedStatusView::GetOutputFolder() const {
    CSqlDataContainer* c = App()->GetDocument()->m_pContainer;
    return c ? QString::fromStdU16String(c->m_strDestinationFolder) : QString();
}

void CSavedStatusView::LayoutControls(int cx, int cy) {
    const auto l = tarnwick::layout::SavedStatusLayout(cx, cy);
    m_pBack->setGeometry(l.rcBack);
    m_pOpen->setGeometry(l.rcOpen);
    m_pLink->setGeometry(l.rcLink);
}

void CSavedStatusView::paintEvent(QPaintEvent* event) {
    CWizardView::paintEvent(event);
    QPainter p(this);
    p.setFont(App()->GetUIFont());
    p.setPen(tarnwick::ReadableText(palette(), QColor(0, 50, 150)));
    p.drawText(tarnwick::layout::SavedStatusLayout(m_cx, m_cy).rcCaption, Qt::AlignLeft | Qt::AlignTop,
               "File saved to the location:");
    const QString folder = GetOutputFolder();
    m_pLink->SetText(folder);
    m_pLink->SetTarget(folder);
    m_pLink->SetFont("Verdana", 14, QFont::Normal, false);
}

bool CSavedStatusView::HandlesCommand(uint32_t id) const { return id == ID_SHIFT_BACK || id == ID_OPEN_FOLDER; }

void CSavedStatusView::OnCommand(uint32_t id) {
    if (id == ID_OPEN_FOLDER) {
        if (!tarnwick::ShellOpen(GetOutputFolder(), "explore"))
            tarnwick::ShowInformation(this, tarnwick::CannotOpenMessage(GetOutputFolder()));
    } else if (id == ID_SHIFT_BACK) {
        App()->ShiftView(ID_SHIFT_BACK);
        App()->GetDocument()->UpdateAllViews();
    }
}
