/*
 * Paints the panel's sixteen strokes as a picture, lit or dark according to the last expectation
 * handed over. Show stores the expectation and asks for a repaint; the drawing itself happens
 * later in paintEvent, which reads the stored mask, colour and exactness. Stroke positions are
 * fixed in the units of Face, so the painter's transform alone fits them to the widget.
 */
#include "commissioning/DisplayPicture.h"

#include <algorithm>
#include <array>

#include <QPainter>
#include <QPolygonF>

namespace dln7w {
namespace {

// The strokes as the console's segment tiles lay them out, by segment number.
constexpr std::array<QRect, 16> Strokes{{
    {152, 9, 41, 9},
    {193, 24, 9, 41},
    {193, 89, 9, 41},
    {152, 135, 41, 9},
    {144, 87, 9, 41},
    {144, 24, 9, 41},
    {152, 71, 41, 9},
    {14, 24, 9, 41},
    {64, 9, 41, 9},
    {104, 24, 9, 41},
    {104, 87, 9, 41},
    {64, 135, 41, 9},
    {56, 87, 9, 41},
    {56, 24, 9, 41},
    {64, 72, 41, 9},
    {14, 88, 9, 41},
}};
// Strokes span x 14..202 and y 9..144, which leaves 14 units at either side and 9 above and below.
constexpr QRect Face{0, 0, 216, 153};  // the strokes with a margin around them

// An elongated hexagon with pointed ends, the usual shape of a display stroke.
QPolygonF StrokeShape(const QRectF& r) {
    if (r.width() >= r.height()) {
        // Half the thickness makes the tips 45 degrees: a stroke 40 by 8 has tip 4 and flat edges
        // 32 long.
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

QColor LitColourOf(LitColour colour) {
    switch (colour) {
        case LitColour::Green:
            return {0x2e, 0xd0, 0x45};
        case LitColour::Red:
            return {0xff, 0x30, 0x20};
        case LitColour::Any:
            break;
    }
    return {0xf0, 0xf0, 0xe0};  // either colour will do: a light neutral
}

}  // namespace

DisplayPicture::DisplayPicture(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DisplayPicture::Show(const ExpectedDisplay& expected) {
    expected_ = expected;
    update();
}

void DisplayPicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x16, 0x16, 0x16));
    // Scaled to fit, centred, the proportions kept.
    const qreal scale = std::min(width() / qreal(Face.width()), height() / qreal(Face.height()));
    // A widget of 432 by 459 gives scale min(2, 3) = 2 and offsets 0 and 76.5. The shift precedes
    // the scaling so that it counts in widget pixels.
    painter.translate((width() - Face.width() * scale) / 2, (height() - Face.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    const QColor dark(0x3a, 0x3a, 0x3a);
    const QColor lit = LitColourOf(expected_.Colour);
    for (std::size_t n = 0; n < Strokes.size(); ++n) {
        // The index in Strokes is the bit number in the mask: 0x0006 lights entries 1 and 2, a 1
        // on the right digit.
        const bool on = (expected_.Lit >> n) & 1u;
        painter.setBrush(on ? lit : dark);
        painter.drawPolygon(StrokeShape(QRectF(Strokes[n]).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    if (!expected_.Exact) {
        // Back to widget pixels, or the words would be shifted and scaled with the strokes.
        painter.resetTransform();
        painter.setPen(QColor(0xa0, 0xa0, 0xa0));
        painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("примерный вид"));
    }
}

}  // namespace dln7w
