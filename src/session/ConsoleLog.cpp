#include "session/ConsoleLog.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "journal/Journal.h"
#include "platform/OwnerQueue.h"
#include "session/LogLine.h"
#include "texts/OperatorTexts.h"

namespace dln7w {

namespace {

// Lines and characters laid out in one turn of the event loop at most (some milliseconds of
// work; a flood of received bytes makes very long lines).
constexpr std::size_t MaxBatchLines = 1000;
constexpr qsizetype MaxBatchChars = qsizetype{256} * 1024;

// Plain decimal digits only: no sign, no spaces, no other base.
EnvironmentNumber NumberFromEnvironment(const char* name, uint64_t fallback, uint64_t max) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return {fallback, {}};
    const std::string_view text(value);
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && number >= 1 && number <= max) {
        return {number, {}};
    }
    // Shown as given, but on one line and of a readable length.
    QString shown = QString::fromLocal8Bit(value);
    constexpr qsizetype MaxShown = 40;
    if (shown.size() > MaxShown)
        shown = shown.left(MaxShown) + QChar(0x2026);
    for (QChar& c : shown) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    return {fallback,
            QString::fromStdString(RefusedSettingText(name, shown.toStdString(), fallback))};
}

}  // namespace

EnvironmentNumber ViewLinesFromEnvironment(uint64_t fallback) {
    return NumberFromEnvironment("DLN7W_LOG_LINES", fallback, INT_MAX);
}

EnvironmentNumber JournalLimitFromEnvironment(uint64_t fallback) {
    // In bytes it must still fit the journal's 64-bit arithmetic with room to spare.
    return NumberFromEnvironment("DLN7W_JOURNAL_LIMIT_MIB", fallback, uint64_t{1} << 30);
}

ConsoleLog::ConsoleLog(OwnerQueue& owner, Journal* journal, std::size_t viewLines)
    : owner_(owner), journal_(journal), viewLines_(viewLines == 0 ? 1 : viewLines) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ConsoleLog::Drain);
    sinceDrain_.start();
}

ConsoleLog::~ConsoleLog() = default;

void ConsoleLog::Add(QStringView message) {
    Add(MessageEntry(message));
}

void ConsoleLog::Add(LogEntry entry) {
    // Kept for the thread's next line: no allocation per line once it is large enough. Used
    // only up to the journal's append below, never across the nested Add at the end.
    thread_local std::string journalLine;
    journalLine.clear();
    QString line = EntryLine(entry, journalLine);
    const bool received = entry.Kind == EntryKind::Received;
    const qsizetype entrySize = static_cast<qsizetype>(entry.Bytes.size()) + entry.Text.size();
    bool schedule = false;
    bool journalStalled = false;
    {
        // One lock for both: the journal gets the lines in the order the view does.
        std::lock_guard lock(mutex_);
        if (journal_ != nullptr) {
            journalStalled =
                journal_->Append(journalLine, received ? LineKind::Received : LineKind::Message,
                                 received ? entry.Bytes.size() : 0) == Journal::Queued::NoFirst;
        }
        chars_ += line.size();
        lines_.push_back(std::move(line));
        while (lines_.size() > viewLines_ || (chars_ > MaxWaitingChars && lines_.size() > 1)) {
            chars_ -= lines_.front().size();
            lines_.pop_front();
        }
        entrySize_ += entrySize;
        entries_.push_back(std::move(entry));
        while (entries_.size() > viewLines_ ||
               (entrySize_ > MaxWaitingChars && entries_.size() > 1)) {
            entrySize_ -= static_cast<qsizetype>(entries_.front().Bytes.size()) +
                          entries_.front().Text.size();
            entries_.pop_front();
            ++entriesSkipped_;
        }
        schedule = !scheduled_;
        scheduled_ = true;
    }
    if (schedule) {
        owner_.Post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock())
                ScheduleDrain();
        });
    }
    // The journal's writer may be stuck in the disk and cannot say so itself.
    if (journalStalled)
        Add(QString::fromStdString(JournalNoticeText({JournalNotice::Kind::Lagging, {}, 0, 0})));
}

void ConsoleLog::ScheduleDrain() {
    if (timer_.isActive())
        return;
    // A lone line shows on the next turn of the event loop; a stream, once per batch period.
    const qint64 wait = BatchEvery.count() - sinceDrain_.elapsed();
    timer_.start(static_cast<int>(std::max<qint64>(0, wait)));
}

void ConsoleLog::Drain() {
    std::deque<QString> batch;
    std::vector<LogEntry> entries;
    uint64_t skipped = 0;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        qsizetype chars = 0;
        while (!lines_.empty() && batch.size() < MaxBatchLines &&
               (batch.empty() || chars + lines_.front().size() <= MaxBatchChars)) {
            chars += lines_.front().size();
            chars_ -= lines_.front().size();
            batch.push_back(std::move(lines_.front()));
            lines_.pop_front();
        }
        const std::size_t take = std::min(entries_.size(), MaxBatchLines);
        entries.reserve(take);
        for (std::size_t i = 0; i < take; ++i) {
            entrySize_ -= static_cast<qsizetype>(entries_.front().Bytes.size()) +
                          entries_.front().Text.size();
            entries.push_back(std::move(entries_.front()));
            entries_.pop_front();
        }
        skipped = std::exchange(entriesSkipped_, 0);
        more = !lines_.empty() || !entries_.empty();
        // While lines keep coming, the timer alone fetches the next batch: no line posts to
        // the owner thread, which wakes once a period instead of twice.
        scheduled_ = more || !batch.empty() || !entries.empty();
    }
    sinceDrain_.restart();
    // A flood is taken a slice per turn of the event loop, so the window keeps answering.
    if (more)
        timer_.start(0);
    else if (!batch.empty() || !entries.empty())
        timer_.start(static_cast<int>(BatchEvery.count()));
    if (!entries.empty() || skipped > 0)
        emit EntriesReady(entries, skipped);
    if (batch.empty())
        return;
    qsizetype size = 0;
    for (const QString& line : batch) size += line.size() + 1;
    QString joined;
    joined.reserve(size);
    for (const QString& line : batch) {
        if (!joined.isEmpty())
            joined += QLatin1Char('\n');
        joined += line;
    }
    emit LinesReady(joined);
}

void ConsoleLog::Clear() {
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
        chars_ = 0;
    }
    emit Cleared();
    if (journal_ != nullptr) {
        if (const auto trouble = journal_->Trouble())
            Add(QString::fromStdString(JournalNoticeText(*trouble)));
    }
}

void ConsoleLog::Flush() {
    timer_.stop();
    Drain();
}

}  // namespace dln7w
