#pragma once
// The log's view: a bounded, read-and-annotate text pane that follows new lines while the
// operator is at its end and holds still while they read further up.

#include <cstddef>
#include <functional>

#include <QPlainTextEdit>

namespace dln7w {

// Thread safety: owner (user-interface) thread only.
class LogView final : public QPlainTextEdit {
    Q_OBJECT

  public:
    // Keeps at most `maxLines` lines and about MaxChars characters (a flood of received bytes
    // makes very long lines); the oldest leave whole.
    LogView(std::size_t maxLines, QWidget* parent = nullptr);
    static constexpr int MaxChars = 8 << 20;

    // Appends lines joined with '\n'.
    void AppendLines(const QString& lines);
    // Whether the end of the log is in view: the last line wholly.
    bool IsAtEnd() const;
    // Whether new lines scroll into view: the operator last scrolled to the end, however they
    // got there.
    bool IsFollowing() const { return following_; }

    // The journal file being written now (empty while none), asked when the menu opens.
    void SetJournalFileQuery(std::function<QString()> query) { journalFile_ = std::move(query); }

  signals:
    void OpenJournalRequested(const QString& file);
    void SaveJournalRequested();
    // The operator double-clicked the log (the word under the pointer is selected as usual).
    void DoubleClicked();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void BarMoved(int value);
    bool LastLineWhollyInView() const;
    void RangeChanged(int minimum, int maximum);
    int LinesLeavingFor(int incomingBlocks) const;
    int TrimToMaxChars();  // the lines (as the scroll bar counts them) that left
    void ScrollTo(int value);

    bool following_ = true;
    bool adjusting_ = false;  // our own scrolling, not the operator's
    std::function<QString()> journalFile_;
};

}  // namespace dln7w
