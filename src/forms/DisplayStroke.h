#pragma once
// One stroke of a seven-segment display as the console draws it: the segment tiles of the main
// window and the pictures of what a panel should show.

#include <QColor>
#include <QPolygonF>
#include <QRectF>

class QPainter;

namespace dln7w {

// An elongated hexagon with pointed ends along the longer side of `cell`, half a pixel inside
// it so that neighbouring strokes do not touch.
QPolygonF DisplayStrokeShape(const QRectF& cell);

// Fills the stroke of `cell` with `fill`, without an outline.
void PaintDisplayStroke(QPainter& painter, const QRectF& cell, const QColor& fill);

}  // namespace dln7w
