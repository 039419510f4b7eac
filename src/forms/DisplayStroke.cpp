/*
 * Turns a cell into a six-cornered stroke and fills it; painting uses the polygon the shape
 * function returns.
 */
#include "forms/DisplayStroke.h"

#include <QPainter>

namespace dln7w {

QPolygonF DisplayStrokeShape(const QRectF& cell) {
    const QRectF r = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    if (r.width() >= r.height()) {
        // Half the shorter side gives 45-degree ends: a 41 by 11 cell at the origin shrinks to 40
        // by 10, so tip is 5 and the top edge runs from x 5.5 to 35.5.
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

void PaintDisplayStroke(QPainter& painter, const QRectF& cell, const QColor& fill) {
    // The painter keeps this pen and brush afterwards.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(DisplayStrokeShape(cell));
}

}  // namespace dln7w
