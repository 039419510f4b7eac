#pragma once
// What the console's forms (the main window, the load-test dialog, the commissioning dialogs)
// share in how their controls are made: the font, labels that grow to their text instead of
// clipping it, group boxes captioned on their frame, and Enter on buttons.

#include <QFont>
#include <QObject>
#include <QProxyStyle>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace dln7w {

// Tahoma 8 pt where installed; where not, a sans-serif face that fits the forms' fixed widths
// (FormFontFaces).
QFont FormFont();

// The application's font: the system's user-interface face where the platform names one
// (InterfaceFontFamilies), the first of them installed; the desktop's own font otherwise.
// Call once the application object exists and its style is set (setting a style takes the
// theme's fonts again), before any window is made.
void UseInterfaceFont();

// A label named `name` at `geometry` inside `parent`. When the text needs more room than the
// geometry gives (a fallback font a pixel wider), the label grows away from its aligned edge:
// to the right when left-aligned, to the left when right-aligned.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// Draws a group box's caption on its frame line, the frame broken around it, as classic forms
// do (the default style puts the caption above a frame that then starts low, against the
// controls placed at fixed positions inside).
class ClassicGroupBoxStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    // The caption and check box start a little in from the frame's left end.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
};

// Puts ClassicGroupBoxStyle over the application's style (the application owns it).
void UseClassicGroupBoxes();

// Makes Enter and the keypad's Enter press the focused button (Space still does), as operators
// of this kind of tool expect also outside dialogs. Installed on each button of a form.
class EnterPressesButton final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs EnterPressesButton on every push button and segment-like button under `form`
// (dialog buttons keep their own default-button handling).
void LetEnterPressButtons(QWidget* form);

}  // namespace dln7w
