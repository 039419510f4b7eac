#include "console/LogView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <climits>
#include <memory>

namespace dln7w {

LogView::LogView(std::size_t maxLines, QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("mLog"));
    setMaximumBlockCount(static_cast<int>(std::min<std::size_t>(maxLines, INT_MAX)));
    // The log is bounded and appended to all the time: no undo history grows beside it.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log is for reading and notes, not for tab stops: Tab moves on as elsewhere.
    setTabChangesFocus(true);
    // Keyboard scrolling moves the bar with its signals blocked and brings the cursor's line
    // whole into view; every scroll repaints, though. A move of the bar itself repaints first
    // and is then judged by BarMoved.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0 && !adjusting_)
            following_ = IsAtEnd();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogView::BarMoved);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &LogView::RangeChanged);
    // The bar fills its own background, with the colour its surroundings have there, so a
    // batch that moves it repaints the bar alone and not the frame and the group box beneath.
    verticalScrollBar()->setAutoFillBackground(true);
}

bool LogView::IsAtEnd() const {
    const QScrollBar* bar = verticalScrollBar();
    return document()->isEmpty() || bar->value() >= bar->maximum() || LastLineWhollyInView();
}

bool LogView::LastLineWhollyInView() const {
    // The bar's range counts lines not laid out yet as one; what is on screen is exact.
    const QTextBlock last = document()->lastBlock();
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const qreal bottom = viewport()->rect().height();
    for (; block.isValid() && top < bottom; block = block.next()) {
        const qreal height = blockBoundingRect(block).height();
        if (block == last)
            return top + height - document()->documentMargin() <= bottom;
        top += height;
    }
    return false;
}

void LogView::BarMoved(int value) {
    // By wheel, arrow, page or drag: a log a few lines high may still show its last line whole
    // a step above the bar's end, and the operator is reading there, so only the end follows.
    if (!adjusting_)
        following_ = document()->isEmpty() || value >= verticalScrollBar()->maximum();
}

void LogView::RangeChanged(int /*minimum*/, int maximum) {
    // Lines laid out late (a long line wraps) move the end down: stay with it.
    if (following_)
        ScrollTo(maximum);
}

void LogView::ScrollTo(int value) {
    adjusting_ = true;
    verticalScrollBar()->setValue(value);
    adjusting_ = false;
}

int LogView::LinesLeavingFor(int incomingBlocks) const {
    const QTextDocument* doc = document();
    const int cap = doc->maximumBlockCount();
    if (cap <= 0 || doc->isEmpty())
        return 0;
    const int leaving = std::min(doc->blockCount(), doc->blockCount() + incomingBlocks - cap);
    int lines = 0;
    QTextBlock block = doc->firstBlock();
    for (int i = 0; i < leaving && block.isValid(); ++i, block = block.next())
        lines += std::max(1, block.lineCount());
    return lines;
}

int LogView::TrimToMaxChars() {
    QTextDocument* doc = document();
    const int chars = doc->characterCount();
    if (chars <= MaxChars)
        return 0;
    // Whole lines from the top; the newest line stays, however long.
    int leaving = 0;
    int lines = 0;
    QTextBlock block = doc->firstBlock();
    for (; block.isValid() && block != doc->lastBlock() && chars - leaving > MaxChars;
         block = block.next()) {
        leaving += block.length();
        lines += std::max(1, block.lineCount());
    }
    QTextCursor cursor(doc);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return lines;
}

void LogView::AppendLines(const QString& lines) {
    QScrollBar* bar = verticalScrollBar();
    // Cleared by a connect or disconnect: the new run starts followed.
    const bool follow = following_ || document()->isEmpty();
    const int kept = bar->value();
    const int leaving =
        follow ? 0 : LinesLeavingFor(static_cast<int>(lines.count(QLatin1Char('\n'))) + 1);
    // Jumping to the end with the viewport's updates held only moves its top line, and the
    // batch is drawn once; a live jump lays out two screens of the lines it passes first.
    const bool hold = follow && viewport()->updatesEnabled();
    if (hold)
        viewport()->setUpdatesEnabled(false);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(lines);
    cursor.endEditBlock();
    const int trimmed = TrimToMaxChars();
    // While the operator reads further up, the text under their eyes stays put even as the
    // oldest lines leave.
    ScrollTo(follow ? bar->maximum() : std::max(0, kept - leaving - trimmed));
    if (hold)
        viewport()->setUpdatesEnabled(true);
    following_ = follow;
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit DoubleClicked();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addSeparator();
    const QString file = journalFile_ ? journalFile_() : QString();
    QAction* open = menu->addAction(QStringLiteral("Открыть журнал"));
    open->setObjectName(QStringLiteral("actOpenJournal"));
    open->setEnabled(!file.isEmpty());
    connect(open, &QAction::triggered, this, [this, file] { emit OpenJournalRequested(file); });
    QAction* save = menu->addAction(QStringLiteral("Сохранить журнал как…"));
    save->setObjectName(QStringLiteral("actSaveJournal"));
    connect(save, &QAction::triggered, this, &LogView::SaveJournalRequested);
    menu->exec(event->globalPos());
}

}  // namespace dln7w
