#pragma once
// What the console's two forms (the main window and the load-test dialog) share in how their
// controls are made: the font, and labels that grow to their text instead of clipping it.

#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace dln7w {

// Tahoma 8 pt where installed; Liberation Sans, metric-compatible with Arial and close to
// Tahoma's widths, where not (fontconfig's usual stand-in is too wide for the fixed sizes).
QFont FormFont();

// A label named `name` at `geometry` inside `parent`. When the text needs more room than the
// geometry gives (a fallback font a pixel wider), the label grows away from its aligned edge:
// to the right when left-aligned, to the left when right-aligned.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

}  // namespace dln7w
