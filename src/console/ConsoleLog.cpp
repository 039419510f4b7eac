#include "console/ConsoleLog.h"

#include <QByteArray>

#include "console/LogLine.h"
#include "journal/Journal.h"
#include "platform/OwnerQueue.h"

namespace dln7w {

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
    {
        // One lock for both: the journal gets the lines in the order the view does.
        std::lock_guard lock(mutex_);
        if (journal_ != nullptr)
            journal_->Append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        lines_.push_back(std::move(line));
        if (lines_.size() > viewLines_)
            lines_.pop_front();
        schedule = !scheduled_;
        scheduled_ = true;
    }
    if (schedule) {
        owner_.Post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock())
                ScheduleDrain();
        });
    }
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
    {
        std::lock_guard lock(mutex_);
        batch.swap(lines_);
        scheduled_ = false;
    }
    sinceDrain_.restart();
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
    }
    emit Cleared();
}

void ConsoleLog::Flush() {
    timer_.stop();
    Drain();
}

}  // namespace dln7w
