#include "SavedStatusView.h"

#include <QFileInfo>
#include <QPainter>

#include "TextColours.h"
#include "CommandIds.h"
#include "ExcelIMageDC.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "MessageBox.h"
#include "ShellOpen.h"
#include "ViewLayouts.h"
#include "SaveBackend.h"
#include "catalog/SqlDataContainer.h"
#include "export/SqliteOutput.h"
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
    m_pReportLink = new CHyperLink(IDC_REPORT_LINK, this);
    m_pReportLink->hide();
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
    m_pReportLink->setGeometry(l.rcReportLink);
}

void CSavedStatusView::OnShowView() {
    const bool database = tarnwick::GetSaveOutput() == tarnwick::ESaveOutput::kSqlite;
    m_strCaption = database ? "Saved to the database file:" : "Saved to the folder:";
    const tarnwick::STSavedReport report = tarnwick::GetSavedReport();
    const QString count = report.nLosses == 1 ? QString("1 loss or guess of the recovery is")
                                              : QString("%1 losses or guesses of the recovery are").arg(report.nLosses);
    m_strLossCaption.clear();
    if (report.nLosses > 0 && !report.strReportPath.empty())
        m_strLossCaption = count + " named in its report:";
    else if (report.nLosses > 0)
        m_strLossCaption = count + " named in the table " + CSqliteOutput::kReportTable + " of the database.";
    const QString path = QString::fromStdU16String(report.strReportPath);
    // The folder is named just above: the link names the file, its tooltip the whole path.
    m_pReportLink->SetText(QFileInfo(path).fileName());
    m_pReportLink->setToolTip(path);
    m_pReportLink->SetTarget(path);
    m_pReportLink->SetFont("Verdana", 14, QFont::Normal, false);
    m_pReportLink->setVisible(!path.isEmpty());
    update();
}

void CSavedStatusView::paintEvent(QPaintEvent* event) {
    CWizardView::paintEvent(event);
    QPainter p(this);
    p.setFont(App()->GetUIFont());
    p.setPen(tarnwick::ReadableText(palette(), QColor(0, 50, 150)));
    const auto l = tarnwick::layout::SavedStatusLayout(m_cx, m_cy);
    p.drawText(l.rcCaption, Qt::AlignLeft | Qt::AlignTop, m_strCaption);
    if (!m_strLossCaption.isEmpty()) {
        // Losses in the colour of a warning, where the eye goes after the path.
        const QColor warning(170, 60, 0);
        p.setPen(tarnwick::ContrastRatio(warning, palette().color(QPalette::Window)) >= 4.5 ? warning : QColor(255, 175, 95));
        p.drawText(l.rcLossCaption, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_strLossCaption);
    }
    const QString folder = GetOutputFolder();
    m_pLink->SetText(folder);
    m_pLink->SetTarget(folder);
    m_pLink->SetFont("Verdana", 14, QFont::Normal, false);
}

bool CSavedStatusView::HandlesCommand(uint32_t id) const { return id == ID_SHIFT_BACK || id == ID_OPEN_FOLDER; }

void CSavedStatusView::OnCommand(uint32_t id) {
    if (id == ID_OPEN_FOLDER) {
        if (!tarnwick::ShellOpen(GetOutputFolder(), "explore"))
            tarnwick::ShowError(this, tarnwick::CannotOpenMessage(GetOutputFolder()));
    } else if (id == ID_SHIFT_BACK) {
        App()->ShiftView(ID_SHIFT_BACK);
        App()->GetDocument()->UpdateAllViews();
    }
}
