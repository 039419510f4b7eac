#include "commissioning/dialogs/DisplayPicture.h"

#include <algorithm>

#include <QPainter>

#include "forms/DisplayStroke.h"

namespace dln7w {
namespace {

// The strokes by segment number, laid out as the console's segment tiles are (a leading column
// and two digits), with both digits at the same heights.
constexpr QRect DigitStroke(int left, int stroke) {
    constexpr int Long = 41;
    constexpr int Thick = 9;
    switch (stroke) {
        case 0:  // A
            return {left + 8, 9, Long, Thick};
        case 1:  // B
            return {left + 48, 24, Thick, Long};
        case 2:  // C
            return {left + 48, 87, Thick, Long};
        case 3:  // D
            return {left + 8, 135, Long, Thick};
        case 4:  // E
            return {left, 87, Thick, Long};
        case 5:  // F
            return {left, 24, Thick, Long};
        default:  // G
            return {left + 8, 72, Long, Thick};
    }
}

constexpr QRect StrokeOf(int segment) {
    constexpr int MiddleLeft = 56;
    constexpr int RightLeft = 144;
    if (segment == 7)
        return {14, 24, 9, 41};
    if (segment == 15)
        return {14, 87, 9, 41};
    return DigitStroke(segment < 7 ? RightLeft : MiddleLeft, segment % 8);
}

constexpr QRect Face{0, 0, 216, 153};  // the strokes with a margin around them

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
    painter.translate((width() - Face.width() * scale) / 2, (height() - Face.height() * scale) / 2);
    painter.scale(scale, scale);
    const QColor dark(0x3a, 0x3a, 0x3a);
    const QColor lit = LitColourOf(expected_.Colour);
    for (int n = 0; n < 16; ++n) {
        const bool on = (expected_.Lit >> n) & 1u;
        PaintDisplayStroke(painter, StrokeOf(n), on ? lit : dark);
    }
    if (expected_.Exact)
        return;
    painter.resetTransform();
    painter.setPen(QColor(0xa0, 0xa0, 0xa0));
    painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("примерный вид"));
    if (expected_.Lit == 0) {
        // Nothing to draw: the words say what to look for.
        QFont big = font();
        big.setPointSizeF(big.pointSizeF() * 1.6);
        painter.setFont(big);
        const QRect words = painter.boundingRect(
            rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, expected_.Text);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x16, 0x16, 0x16, 0xe0));
        painter.drawRoundedRect(words.adjusted(-8, -4, 8, 4), 4, 4);
        painter.setPen(QColor(0xf0, 0xf0, 0xe0));
        painter.drawText(words, Qt::AlignCenter | Qt::TextWordWrap, expected_.Text);
    }
}

}  // namespace dln7w
