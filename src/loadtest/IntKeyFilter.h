#pragma once
// The character filter of the whole-number fields.

class QKeyEvent;
class QString;

namespace dln7w {

// Whether a key press may reach a whole-number field. It acts like a Windows character filter:
// characters other than backspace, "." and the digits are swallowed, and so are the control
// characters that Ctrl+letter produces (copy, cut, paste, select-all, undo); keys that produce no
// character (arrows, Home, End, Delete, function keys) and Tab, Enter and Esc pass, so editing,
// focus moves and default buttons keep working.
bool IntFieldAcceptsKey(const QKeyEvent& event);

// Input-method text with every character but "." and the digits removed.
QString IntFieldFilterText(const QString& text);

}  // namespace dln7w
