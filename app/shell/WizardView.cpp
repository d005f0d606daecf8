#include "WizardView.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>

#include "CommandIds.h"
#include "ExcelIMageDC.h"
#include "ViewLayouts.h"

CWizardView::CWizardView(COstrelTarnwickSQLApp* app, int position, QWidget* parent)
    : QWidget(parent), m_pApp(app), m_nPosition(position), m_nChildId(tarnwick::InitialChildId(position)) {
    m_timer.setInterval(tarnwick::cmd::kTimerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimerTick(); });
    setAutoFillBackground(false);
    // Below it the layout formulas put controls over one another; the frame follows this.
    setMinimumSize(tarnwick::layout::MinimumViewSize());
}

bool CWizardView::HandlesCommand(uint32_t) const { return false; }

void CWizardView::OnCommand(uint32_t) {}

void CWizardView::RouteClicks(QAbstractButton* button, uint32_t id) {
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
}

void CWizardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    CExcelIMageDC::Skin().Draw(p, rect());
}

void CWizardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_cx = width();
    m_cy = height();
    LayoutControls(m_cx, m_cy);
}

void CWizardView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_pDefaultButton &&
        m_pDefaultButton->isEnabled() && m_pDefaultButton->isVisible()) {
        m_pDefaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
