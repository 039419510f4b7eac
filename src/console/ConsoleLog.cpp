#include "console/ConsoleLog.h"

#include <QByteArray>

#include "console/LogLine.h"
#include "journal/Journal.h"
#include "platform/OwnerQueue.h"

namespace dln7w {

namespace {

// Lines and characters laid out in one turn of the event loop at most (some milliseconds of
// work; a flood of received bytes makes very long lines).
constexpr std::size_t MaxBatchLines = 1000;
constexpr qsizetype MaxBatchChars = qsizetype{256} * 1024;

}  // namespace

ConsoleLog::ConsoleLog(OwnerQueue& owner, Journal* journal, std::size_t viewLines)
    : owner_(owner), journal_(journal), viewLines_(viewLines == 0 ? 1 : viewLines) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ConsoleLog::Drain);
    sinceDrain_.start();
}

ConsoleLog::~ConsoleLog() = default;

void ConsoleLog::Add(QStringView message) {
    QString line = LogLineNow(message);
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    bool schedule = false;
    bool journalStalled = false;
    {
        // One lock for both: the journal gets the lines in the order the view does.
        std::lock_guard lock(mutex_);
        if (journal_ != nullptr) {
            const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            journalStalled = journal_->Append(text) == Journal::Queued::NoFirst;
        }
        chars_ += line.size();
        lines_.push_back(std::move(line));
        while (lines_.size() > viewLines_ || (chars_ > MaxWaitingChars && lines_.size() > 1)) {
            chars_ -= lines_.front().size();
            lines_.pop_front();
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
        Add(QString::fromUtf8(Journal::OverflowMessage()));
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
        more = !lines_.empty();
        scheduled_ = more;
    }
    sinceDrain_.restart();
    // A flood is taken a slice per turn of the event loop, so the window keeps answering.
    if (more)
        timer_.start(0);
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
}

void ConsoleLog::Flush() {
    timer_.stop();
    Drain();
}

}  // namespace dln7w
