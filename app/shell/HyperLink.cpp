#include "HyperLink.h"

#include <QMouseEvent>
#include <QPainter>

#include "MessageBox.h"
#include "TextColours.h"
#include "ShellOpen.h"

CHyperLink::CHyperLink(uint32_t controlId, QWidget* parent) : QWidget(parent), m_nControlId(controlId) {
    setObjectName(QString("HyperLink%1").arg(controlId));
    SetFont("Arial", 14, QFont::Normal, false);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

void CHyperLink::SetText(const QString& text) {
    if (text == m_strText) return;
    m_strText = text;
    // A long path is cut in the middle to the room the view leaves; the tooltip holds it whole.
    setToolTip(text);
    m_bNeedsResize = true;
    update();
}

void CHyperLink::SetTarget(const QString& target) { m_strTarget = target; }

void CHyperLink::SetFont(const QString& face, int height, int weight, bool italic) {
    QFont f(face);
    f.setPixelSize(height);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    if (f == m_font) return;
    m_font = f;
    m_bNeedsResize = true;
    update();
}

QSize CHyperLink::SizeForText() const {
    const QFontMetrics fm(m_font);
    const QString text = m_strText.isEmpty() ? windowTitle() : m_strText;
    int width = fm.horizontalAdvance(text) + 2;
    if (parentWidget()) width = std::min(width, std::max(40, parentWidget()->width() - x() - 6));
    return QSize(width, std::max(fm.height() + 2, 18));
}

void CHyperLink::paintEvent(QPaintEvent*) {
    if (m_bNeedsResize) {
        m_bNeedsResize = false;
        resize(SizeForText());
    }
    QPainter p(this);
    // Drawn on the view as it is, light or dark: a link blue too dark for the window is lightened.
    const QColor window = palette().color(QPalette::Window);
    const QColor link = tarnwick::ContrastRatio(m_clrLink, window) >= 4.5 ? m_clrLink : QColor(130, 185, 255);
    QColor text = link, line = link;
    bool underline = m_bUnderlineAlways;
    if (!isEnabled()) {
        text = line = palette().color(QPalette::Disabled, QPalette::ButtonText);
    } else if (m_bHovered) {
        text = line = m_bPressed ? m_clrPressed : m_clrHover;
        underline = true;
    }
    p.setFont(m_font);
    p.setPen(text);
    const QFontMetrics fm(m_font);
    const QRect r = rect().adjusted(0, 0, 0, -1);
    const QString shown = fm.elidedText(m_strText, Qt::ElideMiddle, r.width());
    p.drawText(r, Qt::AlignLeft | Qt::AlignBottom, shown);
    if (!underline) return;
    p.setPen(line);
    const int y = height() - 1;
    p.drawLine(0, y, std::min(width() - 1, fm.horizontalAdvance(shown)), y);
}

void CHyperLink::enterEvent(QEnterEvent*) {
    m_bHovered = true;
    update();
}

void CHyperLink::leaveEvent(QEvent*) {
    m_bHovered = m_bPressed = false;
    update();
}

void CHyperLink::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_bPressed = true;
        update();
    }
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool wasPressed = m_bPressed;
    m_bPressed = false;
    update();
    if (!isEnabled() || !wasPressed || !rect().contains(e->position().toPoint())) return;
    if (m_bNavigate && !m_strTarget.isEmpty() && !tarnwick::ShellOpen(m_strTarget, "open"))
        tarnwick::ShowError(this, tarnwick::CannotOpenMessage(m_strTarget));
    emit clicked(m_nControlId);
}

void CHyperLink::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}
