/*
 * Decides which keys and which input-method text a number field takes, using one character test
 * for both. For keys the order matters: Ctrl with a letter is refused first, editing keys pass
 * next, and the rest is judged by its text.
 */
#include "loadtest/IntKeyFilter.h"

#include <QKeyEvent>
#include <QString>

namespace dln7w {
namespace {

bool IsNumberChar(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

// Keys whose character (if any) is an editing or dialog key rather than text.
bool IsEditingKey(int key) {
    switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool IntFieldAcceptsKey(const QKeyEvent& event) {
    const int key = event.key();
    if ((event.modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        return false;
    }
    // These keys can carry control characters such as '\r' as their text, which the loop below
    // would refuse.
    if (IsEditingKey(key))
        return true;
    const QString text = event.text();
    for (const QChar c : text) {
        if (!IsNumberChar(c))
            return false;
    }
    return true;
}

QString IntFieldFilterText(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (IsNumberChar(c))
            kept += c;
    }
    return kept;
}

}  // namespace dln7w
