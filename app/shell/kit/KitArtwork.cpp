#include "KitArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {
// The corner's outline: along the top, then the curve down to the left band.
const QPointF kSweepCurve[5] = {{400, 0}, {400, 48}, {300, 52}, {190, 90}, {165, 225}};
}  // namespace

namespace tarnwick::kit {

namespace {

const QColor kDeepBlue(4, 88, 182);
const QColor kNavy(0, 50, 150);

QPixmap Transparent(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

// The product's emblem: a drum of disks (the database) with a white cross of repair over it.
void DrawEmblem(QPainter& p, const QRectF& r, bool light) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = r.width(), h = r.height();
    const qreal ellH = h * 0.22;
    QLinearGradient body(r.topLeft(), r.topRight());
    body.setColorAt(0, light ? QColor(120, 170, 235) : QColor(30, 90, 170));
    body.setColorAt(0.5, light ? QColor(200, 225, 255) : QColor(70, 140, 220));
    body.setColorAt(1, light ? QColor(110, 160, 225) : QColor(20, 70, 150));
    QPainterPath drum;
    drum.moveTo(r.left(), r.top() + ellH / 2);
    drum.lineTo(r.left(), r.bottom() - ellH / 2);
    drum.arcTo(QRectF(r.left(), r.bottom() - ellH, w, ellH), 180, 180);
    drum.lineTo(r.right(), r.top() + ellH / 2);
    drum.arcTo(QRectF(r.left(), r.top(), w, ellH), 0, 180);
    p.setPen(QPen(kNavy, std::max<qreal>(1.0, w / 24)));
    p.setBrush(body);
    p.drawPath(drum);
    for (int band = 1; band <= 2; ++band) {
        const qreal y = r.top() + (h - ellH) * band / 3.0;
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(r.left(), y, w, ellH), 180 * 16, 180 * 16);
    }
    p.setBrush(light ? QColor(225, 240, 255) : QColor(110, 175, 240));
    p.drawEllipse(QRectF(r.left(), r.top(), w, ellH));
    p.restore();
}

void DrawCross(QPainter& p, const QPointF& c, qreal s, const QColor& fill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cross;
    const qreal a = s * 0.18;
    cross.addRect(QRectF(c.x() - a, c.y() - s / 2, 2 * a, s));
    cross.addRect(QRectF(c.x() - s / 2, c.y() - a, s, 2 * a));
    cross.setFillRule(Qt::WindingFill);
    p.setPen(QPen(Qt::white, std::max<qreal>(1.0, s / 14)));
    p.setBrush(fill);
    p.drawPath(cross.simplified());
    p.restore();
}

void DrawArrow(QPainter& p, const QRectF& r, bool left, const QColor& fill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF poly;
    const qreal x0 = r.left(), x1 = r.right(), ym = r.center().y(), hh = r.height() / 2;
    const qreal shaft = hh * 0.45, headX = left ? x0 + r.width() * 0.45 : x1 - r.width() * 0.45;
    if (left)
        poly << QPointF(x0, ym) << QPointF(headX, ym - hh) << QPointF(headX, ym - shaft) << QPointF(x1, ym - shaft)
             << QPointF(x1, ym + shaft) << QPointF(headX, ym + shaft) << QPointF(headX, ym + hh);
    else
        poly << QPointF(x1, ym) << QPointF(headX, ym - hh) << QPointF(headX, ym - shaft) << QPointF(x0, ym - shaft)
             << QPointF(x0, ym + shaft) << QPointF(headX, ym + shaft) << QPointF(headX, ym + hh);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, fill.lighter(150));
    g.setColorAt(1, fill);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(g);
    p.drawPolygon(poly);
    p.restore();
}

void DrawFloppy(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kNavy, std::max<qreal>(1.0, r.width() / 20)));
    p.setBrush(QColor(60, 110, 200));
    p.drawRoundedRect(r, r.width() / 10, r.width() / 10);
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.08, r.width() * 0.6, r.height() * 0.35));
    p.setBrush(QColor(200, 210, 225));
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.58, r.width() * 0.5, r.height() * 0.34));
    p.restore();
}

void DrawFolder(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 100, 0), std::max<qreal>(1.0, r.width() / 24)));
    QPainterPath back;
    back.moveTo(r.left(), r.top() + r.height() * 0.15);
    back.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.15);
    back.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.28);
    back.lineTo(r.right(), r.top() + r.height() * 0.28);
    back.lineTo(r.right(), r.bottom());
    back.lineTo(r.left(), r.bottom());
    back.closeSubpath();
    p.setBrush(QColor(230, 180, 60));
    p.drawPath(back);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(255, 225, 120));
    g.setColorAt(1, QColor(240, 190, 70));
    p.setBrush(g);
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.42, r.width(), r.height() * 0.58));
    p.restore();
}

void DrawGear(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    const qreal ro = r.width() / 2, ri = ro * 0.72;
    QPolygonF poly;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal ang = (i / (teeth * 4.0)) * 2 * M_PI;
        const qreal rad = (i % 4 < 2) ? ro : ri;
        poly << QPointF(c.x() + rad * std::cos(ang), c.y() + rad * std::sin(ang));
    }
    p.setPen(QPen(QColor(60, 60, 80), 1));
    p.setBrush(QColor(150, 160, 185));
    p.drawPolygon(poly);
    p.setBrush(QColor(240, 244, 250));
    p.drawEllipse(c, ro * 0.3, ro * 0.3);
    p.restore();
}

void DrawGlobe(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() / 1.4);
    g.setColorAt(0, QColor(160, 220, 255));
    g.setColorAt(1, QColor(20, 100, 190));
    p.setPen(QPen(kNavy, 1));
    p.setBrush(g);
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 245, 255), 1));
    p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    p.restore();
}

void DrawHelpBadge(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() / 1.3);
    g.setColorAt(0, QColor(140, 200, 255));
    g.setColorAt(1, kDeepBlue);
    p.setPen(QPen(kNavy, 1));
    p.setBrush(g);
    p.drawEllipse(r);
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(static_cast<int>(r.height() * 0.72));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, "?");
    p.restore();
}

void DrawStopSign(QPainter& p, const QRectF& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF oct;
    for (int i = 0; i < 8; ++i) {
        const qreal ang = (M_PI / 8) + i * (M_PI / 4);
        oct << QPointF(r.center().x() + r.width() / 2 * std::cos(ang), r.center().y() + r.height() / 2 * std::sin(ang));
    }
    p.setPen(QPen(Qt::white, std::max<qreal>(1.0, r.width() / 12)));
    p.setBrush(QColor(200, 30, 30));
    p.drawPolygon(oct);
    p.setPen(QPen(Qt::white, std::max<qreal>(1.5, r.width() / 7), Qt::SolidLine, Qt::RoundCap));
    const qreal a = r.width() * 0.22;
    p.drawLine(r.center() + QPointF(-a, -a), r.center() + QPointF(a, a));
    p.drawLine(r.center() + QPointF(-a, a), r.center() + QPointF(a, -a));
    p.restore();
}

void DrawTableGlyph(QPainter& p, const QRectF& r, const QColor& head) {
    p.save();
    p.setPen(QPen(QColor(70, 80, 100), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 0.5, r.height() / 4), head);
    for (int i = 1; i < 3; ++i) {
        const qreal y = r.top() + r.height() / 4 + i * (r.height() * 0.75 / 3);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() / 4), QPointF(r.center().x(), r.bottom()));
    p.restore();
}

QPixmap DrawSkin() {
    // Large enough for the copied corners (400x225, 200x300) with room for the stretched edges.
    const int bw = 1000, bh = 750;
    // Transparent where no band is drawn, so the view's own background shows through.
    QPixmap pm(bw, bh);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Left column: a deep blue band that fades towards the client area.
    QLinearGradient left(0, 0, 200, 0);
    left.setColorAt(0, QColor(16, 64, 140));
    left.setColorAt(0.75, QColor(60, 120, 200));
    left.setColorAt(1, QColor(120, 170, 230, 0));
    p.fillRect(QRect(0, 0, 170, bh), left);
    // Top band with a soft lower edge.
    QLinearGradient top(0, 0, 0, 60);
    top.setColorAt(0, QColor(30, 84, 170));
    top.setColorAt(0.8, QColor(110, 160, 225));
    top.setColorAt(1, QColor(120, 170, 230, 0));
    p.fillRect(QRect(160, 0, bw - 160, 60), top);
    // Top-left corner: the curved join of the two bands, the emblem and the product line.
    QPainterPath sweep;
    sweep.moveTo(0, 0);
    sweep.lineTo(kSweepCurve[0]);
    sweep.lineTo(kSweepCurve[1]);
    sweep.cubicTo(kSweepCurve[2], kSweepCurve[3], kSweepCurve[4]);
    sweep.lineTo(0, CKitArtwork::kSweepBottom);
    sweep.closeSubpath();
    QLinearGradient sg(0, 0, 400, 225);
    sg.setColorAt(0, QColor(14, 56, 128));
    sg.setColorAt(1, QColor(40, 100, 190));
    p.fillPath(sweep, sg);
    DrawEmblem(p, QRectF(40, 70, 80, 100), true);
    DrawCross(p, QPointF(112, 150), 42, QColor(220, 40, 40));
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(150, 8, 250, 30), Qt::AlignLeft | Qt::AlignVCenter, "Tarnwick");
    f.setBold(false);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRect(152, 32, 250, 20), Qt::AlignLeft | Qt::AlignVCenter, "for SQL Database");
    // Top-right: a faint drum in the corner.
    p.setOpacity(0.35);
    DrawEmblem(p, QRectF(bw - 140, 8, 44, 46), true);
    p.setOpacity(1.0);
    // Bottom: a thin rule along the lower edge and a ribbon in the lower-left corner.
    QLinearGradient bottom(0, bh - 20, 0, bh);
    bottom.setColorAt(0, QColor(120, 170, 230, 0));
    bottom.setColorAt(1, QColor(90, 140, 210));
    p.fillRect(QRect(200, bh - 20, bw - 200, 20), bottom);
    QLinearGradient ribbon(0, bh - 75, 200, bh);
    ribbon.setColorAt(0, QColor(16, 64, 140));
    ribbon.setColorAt(1, QColor(90, 140, 210));
    p.fillRect(QRect(0, bh - 75, 200, 75), ribbon);
    return pm;
}

}  // namespace

const QPixmap& CKitArtwork::Skin() {
    static const QPixmap skin = DrawSkin();
    return skin;
}

QPixmap CKitArtwork::ButtonImage(int id) {
    QPixmap pm = Transparent(24, 24);
    QPainter p(&pm);
    const QRectF r(2, 2, 20, 20);
    switch (id) {
    case kButtonSelect: DrawFolder(p, r); break;
    case kButtonRecover:
        DrawEmblem(p, QRectF(3, 2, 15, 19), false);
        DrawCross(p, QPointF(17, 17), 11, QColor(220, 40, 40));
        break;
    case kButtonStop: DrawStopSign(p, r); break;
    case kButtonBack: DrawArrow(p, QRectF(2, 4, 20, 16), true, QColor(30, 120, 60)); break;
    case kButtonGoToSave:
        DrawFloppy(p, QRectF(2, 4, 14, 14));
        DrawArrow(p, QRectF(11, 10, 12, 12), false, QColor(30, 120, 60));
        break;
    case kButtonSave: DrawFloppy(p, QRectF(3, 3, 18, 18)); break;
    default: DrawHelpBadge(p, r); break;
    }
    return pm;
}

QIcon CKitArtwork::CommandIcon(int id) {
    QPixmap pm = Transparent(32, 32);
    QPainter p(&pm);
    const QRectF r(3, 3, 26, 26);
    switch (id) {
    case kIconSelect: DrawFolder(p, QRectF(2, 5, 28, 23)); break;
    case kIconRecover:
        DrawEmblem(p, QRectF(4, 2, 20, 26), false);
        DrawCross(p, QPointF(23, 23), 14, QColor(220, 40, 40));
        break;
    case kIconSave: DrawFloppy(p, r); break;
    case kIconOption: DrawGear(p, r); break;
    case kIconLiveUpdate: DrawGlobe(p, r); break;
    case kIconHelp: DrawHelpBadge(p, r); break;
    default: DrawEmblem(p, r, false); break;
    }
    return QIcon(pm);
}

QPixmap CKitArtwork::TreeImage(int index) {
    QPixmap pm = Transparent(16, 16);
    QPainter p(&pm);
    switch (index) {
    case 2: DrawTableGlyph(p, QRectF(1.5, 2.5, 13, 11), QColor(230, 120, 30)); break;  // selected table
    case 3: DrawTableGlyph(p, QRectF(1.5, 2.5, 13, 11), QColor(60, 110, 200)); break;  // table
    case 1: DrawFolder(p, QRectF(1, 2, 14, 12)); break;
    default: DrawEmblem(p, QRectF(3, 1, 10, 14), false); break;
    }
    return pm;
}

QIcon CKitArtwork::LossMarked(const QIcon& icon) {
    QIcon marked;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
        QPixmap pm = icon.pixmap(QSize(16, 16), mode);
        if (pm.isNull()) pm = Transparent(16, 16);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QPolygonF triangle({QPointF(11.5, 6.5), QPointF(16, 15.5), QPointF(7, 15.5)});
        p.setPen(QPen(QColor(120, 60, 0), 1));
        p.setBrush(QColor(250, 175, 20));
        p.drawPolygon(triangle);
        p.setPen(QPen(QColor(40, 20, 0), 1.4));
        p.drawLine(QPointF(11.5, 9.5), QPointF(11.5, 12.5));
        p.drawPoint(QPointF(11.5, 14.2));
        p.end();
        marked.addPixmap(pm, mode);
    }
    return marked;
}

QPixmap CKitArtwork::PaneIcon(int index) {
    QPixmap pm = Transparent(16, 16);
    QPainter p(&pm);
    if (index == 0) {
        DrawTableGlyph(p, QRectF(1.5, 2.5, 13, 11), QColor(60, 110, 200));
    } else {
        p.setPen(QPen(QColor(70, 80, 100), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(4.5, 4.5 + 2.5 * i), QPointF(11.5, 4.5 + 2.5 * i));
    }
    return pm;
}

QPixmap CKitArtwork::AboutPicture(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(20, 70, 150));
    g.setColorAt(0.55, QColor(90, 150, 225));
    g.setColorAt(0.56, QColor(246, 249, 254));
    g.setColorAt(1, QColor(226, 236, 250));
    p.fillRect(pm.rect(), g);
    const qreal ew = size.width() * 0.28;
    DrawEmblem(p, QRectF(size.width() / 2.0 - ew / 2, size.height() * 0.08, ew, ew * 1.2), true);
    DrawCross(p, QPointF(size.width() / 2.0 + ew / 2, size.height() * 0.08 + ew * 1.1), ew * 0.5, QColor(220, 40, 40));
    return pm;
}

QPixmap CKitArtwork::ConfirmPicture(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(250, 252, 255));
    g.setColorAt(1, QColor(214, 228, 248));
    p.fillRect(pm.rect(), g);
    // A warning triangle at the left, where the texts leave room for it.
    const qreal s = std::min(size.width() * 0.16, size.height() * 0.45);
    const QPointF o(size.width() * 0.05, size.height() * 0.2);
    QPolygonF tri;
    tri << QPointF(o.x() + s / 2, o.y()) << QPointF(o.x() + s, o.y() + s * 0.9) << QPointF(o.x(), o.y() + s * 0.9);
    p.setPen(QPen(QColor(150, 90, 0), 2));
    p.setBrush(QColor(255, 200, 40));
    p.drawPolygon(tri);
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(static_cast<int>(s * 0.55));
    p.setFont(f);
    p.setPen(QColor(60, 40, 0));
    p.drawText(QRectF(o.x(), o.y() + s * 0.2, s, s * 0.7), Qt::AlignCenter, "!");
    return pm;
}

QIcon CKitArtwork::ApplicationIcon() {
    QIcon icon;
    for (int sz : {16, 32, 48, 64, 128}) {
        QPixmap pm = Transparent(sz, sz);
        QPainter p(&pm);
        DrawEmblem(p, QRectF(sz * 0.12, sz * 0.05, sz * 0.62, sz * 0.8), false);
        DrawCross(p, QPointF(sz * 0.72, sz * 0.72), sz * 0.42, QColor(220, 40, 40));
        icon.addPixmap(pm);
    }
    return icon;
}

int CKitArtwork::SweepEdgeAt(int y) {
    if (y >= kSweepBottom) return 0;
    if (y <= kSweepCurve[1].y()) return int(kSweepCurve[1].x());
    QPainterPath curve(kSweepCurve[1]);
    curve.cubicTo(kSweepCurve[2], kSweepCurve[3], kSweepCurve[4]);
    // The curve falls as it goes left: the first point at or below y gives its edge there.
    for (int i = 0; i <= 200; ++i) {
        const QPointF p = curve.pointAtPercent(i / 200.0);
        if (p.y() >= y) return int(std::ceil(p.x()));
    }
    return int(kSweepCurve[4].x());
}

}  // namespace tarnwick::kit
