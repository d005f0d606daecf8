#include "KitWizardButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "KitArtwork.h"

namespace tarnwick::kit {

CKitWizardButton::CKitWizardButton(const QString& text, int imageId, uint32_t commandId, QWidget* parent)
    : QPushButton(text, parent), m_nCommandId(commandId), m_image(CKitArtwork::ButtonImage(imageId)),
      m_textColor(20, 30, 60) {
    setObjectName(QString("WizardButton%1").arg(commandId));
    setIcon(QIcon(m_image));
    setIconSize(m_image.size());
    setCursor(Qt::PointingHandCursor);
}

void CKitWizardButton::SetTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void CKitWizardButton::enterEvent(QEnterEvent* event) {
    m_bHover = true;
    update();
    QPushButton::enterEvent(event);
}

void CKitWizardButton::leaveEvent(QEvent* event) {
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

void CKitWizardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    const bool down = isDown();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (!enabled) {
        g.setColorAt(0, QColor(236, 236, 238));
        g.setColorAt(1, QColor(214, 214, 218));
    } else if (down) {
        g.setColorAt(0, QColor(170, 200, 240));
        g.setColorAt(1, QColor(215, 232, 252));
    } else if (m_bHover) {
        g.setColorAt(0, QColor(255, 246, 214));
        g.setColorAt(1, QColor(255, 214, 130));
    } else {
        g.setColorAt(0, QColor(252, 253, 255));
        g.setColorAt(0.5, QColor(226, 236, 250));
        g.setColorAt(1, QColor(196, 214, 240));
    }
    QPainterPath face;
    face.addRoundedRect(r, 6, 6);
    p.fillPath(face, g);
    p.setPen(QPen(enabled ? QColor(60, 100, 170) : QColor(160, 160, 170), 1));
    p.drawPath(face);
    if (hasFocus()) {
        p.setPen(QPen(QColor(60, 100, 170), 1, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 4, 4);
    }
    // A caption too wide for the face is drawn a little smaller rather than cut.
    QFont f = font();
    int gap = 6;
    int textW = QFontMetrics(f).horizontalAdvance(text().remove('&'));
    while (m_image.width() + gap + textW > width() - 8 && f.pointSizeF() > 6) {
        gap = 3;
        f.setPointSizeF(f.pointSizeF() - 0.5);
        textW = QFontMetrics(f).horizontalAdvance(text().remove('&'));
    }
    const int total = m_image.width() + gap + textW;
    int x = std::max(4, (width() - total) / 2);
    const int dy = down ? 1 : 0;
    QPixmap img = m_image;
    if (!enabled) {
        QPixmap faded(img.size());
        faded.fill(Qt::transparent);
        QPainter fp(&faded);
        fp.setOpacity(0.4);
        fp.drawPixmap(0, 0, img);
        img = faded;
    }
    p.drawPixmap(x, (height() - img.height()) / 2 + dy, img);
    x += img.width() + gap;
    p.setPen(enabled ? m_textColor : QColor(140, 140, 150));
    p.setFont(f);
    p.drawText(QRect(x, dy, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}

}  // namespace tarnwick::kit
