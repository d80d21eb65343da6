/*
 * Supplies the login screen's small icons: gear, person, padlock and eye look up theme names in
 * order and fall back to a drawing, while the arrow is always drawn so its grey and red colours
 * hold. Each drawing is painted by a lambda onto a transparent 64 × 64 pixmap through drawn, in
 * ink grey with round caps from outline, and QIcon scales the result to the size the fields ask
 * for.
 */
#include "login_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace loginIcons {
namespace {

const QColor inkColor{0x61, 0x61, 0x61};
constexpr int canvas = 64; // drawn at 64 × 64 and scaled down by QIcon

QIcon drawn(const std::function<void(QPainter &)> &paint) {
    QPixmap pixmap(canvas, canvas);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    // Painting is ended before the pixmap is wrapped, so the icon gets the finished image.
    painter.end();
    return QIcon(pixmap);
}

// The first of `names` that the icon theme has, else `fallback`.
QIcon themed(std::initializer_list<const char16_t *> names,
             const std::function<QIcon()> &fallback) {
    // Names are tried in the given order; fromTheme is called only for a name the theme has, so a
    // missing theme yields the drawn fallback instead of an empty icon.
    for (const char16_t *name : names) {
        const QString themeName = QString::fromUtf16(name);
        if (QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName);
    }
    return fallback();
}

QPen outline(qreal width, const QColor &color = inkColor) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QIcon drawGear() {
    return drawn([](QPainter &p) {
        const QPointF centre(32, 32);
        QPainterPath teeth;
        // Eight teeth at 45° steps: each rounded rectangle spans 14 to 28 px from the centre
        // before rotation, overlapping the radius-19 body so the union joins them.
        constexpr int count = 8;
        for (int i = 0; i < count; ++i) {
            const qreal angle = i * 360.0 / count;
            QTransform t;
            t.translate(centre.x(), centre.y());
            t.rotate(angle);
            QPainterPath tooth;
            tooth.addRoundedRect(QRectF(-5, -28, 10, 14), 2, 2);
            teeth.addPath(t.map(tooth));
        }
        QPainterPath body;
        body.addEllipse(centre, 19, 19);
        QPainterPath hole;
        hole.addEllipse(centre, 8, 8);
        // The union comes first, then the radius-8 hole is cut out of the whole shape.
        const QPainterPath gear = body.united(teeth).subtracted(hole);
        p.fillPath(gear, inkColor);
    });
}

QIcon drawPerson() {
    return drawn([](QPainter &p) {
        p.setPen(outline(5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(32, 20), 11, 11);
        QPainterPath shoulders;
        shoulders.moveTo(10, 56);
        shoulders.cubicTo(10, 38, 54, 38, 54, 56);
        shoulders.closeSubpath();
        p.drawPath(shoulders);
    });
}

QIcon drawPadlock() {
    return drawn([](QPainter &p) {
        p.setPen(outline(5));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(20, 30);
        shackle.lineTo(20, 20);
        // The arc over the 24 × 24 square at (20, 8) sweeps clockwise from 180° to 0°, a half
        // circle centred at (32, 20) with radius 12 that joins the legs at x 20 and x 44.
        shackle.arcTo(QRectF(20, 8, 24, 24), 180, -180);
        shackle.lineTo(44, 30);
        p.drawPath(shackle);
        p.drawRoundedRect(QRectF(12, 30, 40, 28), 5, 5);
        p.setBrush(inkColor);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(32, 43), 4, 4);
    });
}

QIcon drawArrow(bool up) {
    return drawn([up](QPainter &p) {
        QPolygonF triangle;
        // Pointing up, the apex sits at y 22 above a base at y 40; pointing down, the base is at y
        // 24 and the apex at y 42.
        if (up)
            triangle << QPointF(16, 40) << QPointF(48, 40) << QPointF(32, 22);
        else
            triangle << QPointF(16, 24) << QPointF(48, 24) << QPointF(32, 42);
        p.setPen(Qt::NoPen);
        p.setBrush(up ? arrowUpColor : arrowDownColor);
        p.drawPolygon(triangle);
    });
}

QIcon drawEye(bool crossedOut) {
    return drawn([crossedOut](QPainter &p) {
        p.setPen(outline(5));
        p.setBrush(Qt::NoBrush);
        QPainterPath lids;
        lids.moveTo(6, 32);
        lids.quadTo(32, 6, 58, 32);
        lids.quadTo(32, 58, 6, 32);
        p.drawPath(lids);
        p.setBrush(inkColor);
        p.drawEllipse(QPointF(32, 32), 7, 7);
        if (crossedOut) {
            // A white gap under the stroke keeps it readable over the pupil.
            p.setPen(outline(11, Qt::white));
            // The same diagonal is drawn twice, 11 px white and then 5 px ink, leaving 3 px of
            // white on each side of the stroke.
            p.drawLine(QPointF(12, 52), QPointF(52, 12));
            p.setPen(outline(5));
            p.drawLine(QPointF(12, 52), QPointF(52, 12));
        }
    });
}

} // namespace

QIcon gear() {
    return themed({u"preferences-system"}, drawGear);
}

QIcon person() {
    return themed({u"avatar-default", u"user-identity"}, drawPerson);
}

QIcon padlock() {
    return themed({u"changes-prevent", u"object-locked"}, drawPadlock);
}

QIcon arrow(bool up) {
    // No theme lookup, so the arrows keep arrowUpColor and arrowDownColor.
    return drawArrow(up);
}

QIcon eye(bool crossedOut) {
    // Each state has its own theme names; the fallbacks bind the flag in lambdas because themed
    // takes a function with no arguments.
    return crossedOut ? themed({u"view-conceal", u"view-hidden"}, [] { return drawEye(true); })
                      : themed({u"view-reveal", u"view-visible"}, [] { return drawEye(false); });
}

} // namespace loginIcons
