/*
 * Holds a field's input to ASCII digits and "." by one character test: a key press passes or is
 * swallowed whole, composed text is rewritten and passed on, and a drop is taken over only when
 * something must be removed. Characters alone are judged, so "1.2.3" passes.
 */
#include "forms/WholeNumberFieldFilter.h"

#include <algorithm>

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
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
    // These keys can carry control characters as text, which the test below would refuse.
    if (IsEditingKey(key))
        return true;
    const QString text = event.text();
    // True for empty text too, which lets arrows and function keys through.
    return std::all_of(text.cbegin(), text.cend(), IsNumberChar);
}

bool WholeNumberFieldFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            return !IntFieldAcceptsKey(*static_cast<QKeyEvent*>(event));
        case QEvent::InputMethod: {
            auto* im = static_cast<QInputMethodEvent*>(event);
            // The replacement range is handed back because the setter's defaults would reset it to
            // 0.
            im->setCommitString(IntFieldFilterText(im->commitString()), im->replacementStart(),
                                im->replacementLength());
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            auto* field = qobject_cast<QLineEdit*>(watched);
            const QString text = drop->mimeData()->text();
            const QString kept = IntFieldFilterText(text);
            if (field == nullptr || kept == text)
                break;  // nothing to take out: the field's own drop handling goes on
            // What is left is put where it was dropped, as if it had been typed there.
            if (!kept.isEmpty() && !field->isReadOnly()) {
                // Moving the cursor also drops any selection, which insert would otherwise
                // overwrite.
                field->setCursorPosition(field->cursorPositionAt(drop->position().toPoint()));
                field->insert(kept);
            }
            // Reported as a copy so that a drag source offering a move does not delete its
            // original, of which only part was kept.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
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
