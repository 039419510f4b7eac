#include "loadtest/FormWidgets.h"

#include <QLabel>

namespace dln7w {

QFont FormFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    font.setPointSize(8);
    return font;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                   Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment);
    // The hint is measured in the font inherited from `parent`, so a form sets its font before
    // placing labels.
    const int needed = label->sizeHint().width();
    if (needed > geometry.width()) {
        // QRect::right() is left + width - 1, hence the + 1. A label at x 12, 175 wide, has
        // right() 186; if it needs 180, its left moves to 7 and its right edge stays.
        if (alignment & Qt::AlignRight)
            geometry.setLeft(geometry.right() + 1 - needed);
        else
            geometry.setWidth(needed);
    }
    label->setGeometry(geometry);
    return label;
}

}  // namespace dln7w
