#include "console/SegmentTile.h"

#include <QPainter>

#include "forms/DisplayStroke.h"

namespace dln7w {

SegmentTile::SegmentTile(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SegmentTile::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Unlit strokes are dark; the stroke under the mouse glows, a pressed one lights up.
    QColor fill(0x4a, 0x4a, 0x4a);
    if (!isEnabled()) {
        fill = QColor(0xc8, 0xc8, 0xc8);
    } else if (isDown()) {
        fill = QColor(0xff, 0x30, 0x20);
    } else if (hovered_) {
        fill = QColor(0xe0, 0x80, 0x40);
    }
    PaintDisplayStroke(painter, rect(), fill);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(DisplayStrokeShape(rect()));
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
