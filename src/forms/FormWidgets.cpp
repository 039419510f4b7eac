#include "forms/FormWidgets.h"

#include <qdrawutil.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

#include <string>
#include <vector>

#include "platform/Desktop.h"

namespace dln7w {

namespace {

constexpr int CaptionGap = 2;     // between the caption and the broken frame line
constexpr int CaptionIndent = 6;  // from the frame's left end to the caption

}  // namespace

namespace {

// Installed as itself: a name the system maps to another face (its substitutes, "MS Shell Dlg"
// among them) counts only when that face is the one named. A name the catalogue lacks is
// refused without asking for the face the system would fall back on, which takes as long as
// laying out a form.
bool IsInstalled(const QString& family) {
    return QFontDatabase::families().contains(family) &&
           QFontInfo(QFont(family)).family() == family;
}

QStringList Installed(const std::vector<std::string>& families) {
    QStringList installed;
    for (const std::string& name : families) {
        const QString family = QString::fromStdString(name);
        if (!installed.contains(family) && IsInstalled(family))
            installed << family;
    }
    return installed;
}

}  // namespace

QFont FormFont() {
    // Every face asked for in order, the application's own last; drawn as wide as the first
    // installed one must be.
    QFont font;
    QStringList families;
    int stretch = 0;
    for (const FormFace& face : FormFontFaces()) {
        const QString family = QString::fromStdString(face.Family);
        families << family;
        if (stretch == 0 && IsInstalled(family))
            stretch = face.Stretch;
    }
    families << QApplication::font().families();
    font.setFamilies(families);
    font.setStretch(stretch == 0 ? int{QFont::Unstretched} : stretch);
    font.setPointSize(8);
    return font;
}

void UseInterfaceFont() {
    const QStringList families = Installed(InterfaceFontFamilies());
    if (families.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamilies(families);
    // Every class of control alike: menus, tool tips, message boxes and views included.
    QApplication::setFont(font);
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                   Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment);
    const int needed = label->sizeHint().width();
    if (needed > geometry.width()) {
        if (alignment & Qt::AlignRight)
            geometry.setLeft(geometry.right() + 1 - needed);
        else
            geometry.setWidth(needed);
    }
    label->setGeometry(geometry);
    return label;
}

void ClassicGroupBoxStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QRect caption;
    if (!box->text.isEmpty())
        caption = proxy()->subControlRect(control, option, SC_GroupBoxLabel, widget);
    if (box->subControls & SC_GroupBoxCheckBox)
        caption |= proxy()->subControlRect(control, option, SC_GroupBoxCheckBox, widget);
    if (box->subControls & SC_GroupBoxFrame) {
        // An etched frame whose top line runs through the caption's middle, broken around it.
        QRect frame = box->rect;
        if (caption.isValid())
            frame.setTop(caption.center().y());
        painter->save();
        if (caption.isValid()) {
            QRegion outside(box->rect);
            outside -= QRegion(caption.adjusted(-CaptionGap, 0, CaptionGap, 0));
            painter->setClipRegion(outside);
        }
        qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
        painter->restore();
    }
    // The caption and the check box as the style draws them.
    QStyleOptionGroupBox rest = *box;
    rest.subControls &= ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}

QRect ClassicGroupBoxStyle::subControlRect(ComplexControl control,
                                           const QStyleOptionComplex* option, SubControl part,
                                           const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control == CC_GroupBox && (part == SC_GroupBoxLabel || part == SC_GroupBoxCheckBox))
        rect.translate(option->direction == Qt::RightToLeft ? -CaptionIndent : CaptionIndent, 0);
    return rect;
}

void UseClassicGroupBoxes() {
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new ClassicGroupBoxStyle(base));
}

bool EnterPressesButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && plain && button != nullptr && button->isEnabled()) {
            button->animateClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LetEnterPressButtons(QWidget* form) {
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons keep Space for their state and Enter for the dialog.
        if (qobject_cast<QCheckBox*>(button) == nullptr &&
            qobject_cast<QRadioButton*>(button) == nullptr)
            button->installEventFilter(new EnterPressesButton(button));
    }
}

}  // namespace dln7w
