#pragma once
// The character filter of the whole-number fields.

#include <QObject>

class QKeyEvent;
class QString;

namespace dln7w {

// Installed on a whole-number field (the main window's display and address fields, the test
// dialog's start number): typed, composed and dropped text alike keep only "." and the digits;
// the clipboard shortcuts do nothing.
// Thread safety: owner (user-interface) thread only, like the field.
class WholeNumberFieldFilter final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Whether a key press may reach a whole-number field: characters other than backspace, "." and
// the digits are swallowed, and so are the control characters that Ctrl+letter produces (copy,
// cut, paste, select-all, undo); keys that produce no character (arrows, Home, End, Delete,
// function keys) and Tab, Enter and Esc pass, so editing, focus moves and default buttons keep
// working.
bool IntFieldAcceptsKey(const QKeyEvent& event);

// Input-method text with every character but "." and the digits removed.
QString IntFieldFilterText(const QString& text);

}  // namespace dln7w
