#pragma once
// The console's log: lines from any thread are stamped, written to the journal at once, and
// handed to the view in batches at a human refresh rate, in the order they came.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

#include "journal/Journal.h"
#include "session/LogEntry.h"

namespace dln7w {

class OwnerQueue;

// The view's bound in lines unless DLN7W_LOG_LINES says otherwise.
inline constexpr std::size_t DefaultLogViewLines = 100000;

// A setting read from the environment, and when the text found there was refused, the line
// that says so: "NAME=text не принято: используется N".
struct EnvironmentNumber {
    uint64_t Value = 0;
    QString Refusal;
};
// The view's bound from DLN7W_LOG_LINES: 1 to INT_MAX lines, else `fallback`.
EnvironmentNumber ViewLinesFromEnvironment(uint64_t fallback);
// The journal's cap in MiB from DLN7W_JOURNAL_LIMIT_MIB: 1 to 2^30, else `fallback`.
EnvironmentNumber JournalLimitFromEnvironment(uint64_t fallback);

// Thread safety: Add may be called from any thread and never waits for the owner thread or the
// disk. Clear, Flush and the signals belong to the owner thread (the one that drains `owner`).
class ConsoleLog final : public QObject {
    Q_OBJECT

  public:
    // A line appears within this after it was added, and the view takes lines no more often:
    // five times a second reads as live, and laying out and drawing each batch is most of what
    // the window's thread does during a load test.
    static constexpr std::chrono::milliseconds BatchEvery{200};

    // `journal` may be null. At most `viewLines` lines (and MaxWaitingChars characters) wait
    // for the view: older ones would leave it at once anyway, and the journal has them.
    ConsoleLog(OwnerQueue& owner, Journal* journal, std::size_t viewLines);
    static constexpr qsizetype MaxWaitingChars = 8 << 20;
    ~ConsoleLog() override;

    // A message stamped now.
    void Add(QStringView message);
    // The entry's line goes to the journal and the view; the entry itself to EntriesReady.
    void Add(LogEntry entry);
    // Lines not yet shown never reach the view; the journal keeps them, and entries still come.
    // While the journal is not being written, the view says so again at once.
    void Clear();
    // Hands every waiting line to the view now.
    void Flush();
    std::size_t ViewLines() const { return viewLines_; }

  signals:
    // The lines joined with '\n', oldest first.
    void LinesReady(const QString& lines);
    void Cleared();
    // The entries since the last batch, oldest first, with the number that did not fit while
    // they waited (as many as the view holds, MaxWaitingChars of bytes and text).
    void EntriesReady(const std::vector<LogEntry>& entries, uint64_t skipped);

  private:
    void ScheduleDrain();
    void Drain();

    OwnerQueue& owner_;
    Journal* journal_;
    const std::size_t viewLines_;
    std::mutex mutex_;
    std::deque<QString> lines_;
    qsizetype chars_ = 0;  // in lines_
    std::deque<LogEntry> entries_;
    qsizetype entrySize_ = 0;  // bytes and characters in entries_
    uint64_t entriesSkipped_ = 0;
    bool scheduled_ = false;  // a drain is on its way
    // Posted closures check this on the owner thread, where the log is also destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QTimer timer_;
    QElapsedTimer sinceDrain_;
};

}  // namespace dln7w
