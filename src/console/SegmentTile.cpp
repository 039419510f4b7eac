/*
 * Draws a button as a single hexagonal stroke and keeps the hover flag its colour depends on.
 * Enter and leave events flip the flag and request a repaint; the paint handler then picks the
 * fill from the enabled, pressed and hover states. Click handling stays with QAbstractButton.
 */
#include "console/SegmentTile.h"

#include <QPainter>
#include <QPolygonF>

namespace dln7w {
namespace {

// An elongated hexagon with pointed ends, the usual shape of a display stroke.
QPolygonF StrokeShape(const QRectF& r) {
    // A square takes this horizontal branch too. A 40 by 8 area at the origin gives tip = 4: the
    // top edge runs from x = 4 to x = 36, with points at (0, 4) and (40, 4).
    if (r.width() >= r.height()) {
        const qreal tip = r.height() / 2;
        return QPolygonF({{r.left(), r.center().y()},
                          {r.left() + tip, r.top()},
                          {r.right() - tip, r.top()},
                          {r.right(), r.center().y()},
                          {r.right() - tip, r.bottom()},
                          {r.left() + tip, r.bottom()}});
    }
    const qreal tip = r.width() / 2;
    return QPolygonF({{r.center().x(), r.top()},
                      {r.right(), r.top() + tip},
                      {r.right(), r.bottom() - tip},
                      {r.center().x(), r.bottom()},
                      {r.left(), r.bottom() - tip},
                      {r.left(), r.top() + tip}});
}

}  // namespace

SegmentTile::SegmentTile(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SegmentTile::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Unlit strokes are dark; the stroke under the mouse glows, a pressed one lights up.
    QColor fill(0x4a, 0x4a, 0x4a);
    // The order is the priority: a disabled tile stays pale even under the mouse, and pressed
    // beats hover.
    if (!isEnabled()) {
        fill = QColor(0xc8, 0xc8, 0xc8);
    } else if (isDown()) {
        fill = QColor(0xff, 0x30, 0x20);
    } else if (hovered_) {
        fill = QColor(0xe0, 0x80, 0x40);
    }
    // The half-pixel inset leaves room for the one-pixel focus outline, which is centred on the
    // edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(StrokeShape(area));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(StrokeShape(area));
    }
}

void SegmentTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SegmentTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace dln7w
