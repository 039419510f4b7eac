#include "console/ExchangeFeed.h"

#include <algorithm>
#include <utility>

#include <QTimer>

#include "console/ExchangeModel.h"
#include "session/ConsoleLog.h"

namespace dln7w {

namespace {

// Rows are laid out and drawn a few times a second, not with every batch of the log: drawing
// the text of the rows on screen is most of what the window costs during a load test.
constexpr int RefreshEveryMs = 200;

std::size_t EntrySize(const LogEntry& entry) {
    return entry.Bytes.size() + static_cast<std::size_t>(entry.Text.size());
}

}  // namespace

ExchangeFeed::ExchangeFeed(ConsoleLog& log, QObject* parent)
    : ExchangeFeed(log.ViewLines(), parent) {
    connect(&log, &ConsoleLog::EntriesReady, this, &ExchangeFeed::Queue);
}

ExchangeFeed::ExchangeFeed(std::size_t maxRows, QObject* parent)
    : QObject(parent), maxRows_(std::max<std::size_t>(maxRows, 1)) {
    model_ = new ExchangeModel(maxRows_, this);
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(RefreshEveryMs);
    connect(refresh_, &QTimer::timeout, this, &ExchangeFeed::TakeQueued);
}

ExchangeFeed::~ExchangeFeed() = default;

void ExchangeFeed::SetWindowed(bool windowed) {
    windowed_ = windowed;
    if (!windowed_)
        TakeQueued();
}

void ExchangeFeed::Queue(const std::vector<LogEntry>& entries, uint64_t skipped) {
    if (!windowed_ && queued_.empty()) {
        Append(entries, skipped);
        return;
    }
    queuedSkipped_ += skipped;
    for (const LogEntry& entry : entries) queuedBytes_ += EntrySize(entry);
    queued_.insert(queued_.end(), entries.begin(), entries.end());
    // Older ones would leave the rows at once; they are counted like the log's own overflow.
    std::size_t excess = 0;
    while (queued_.size() - excess > maxRows_ ||
           (queuedBytes_ > MaxQueuedBytes && queued_.size() - excess > 1)) {
        queuedBytes_ -= EntrySize(queued_[excess]);
        ++excess;
    }
    if (excess > 0) {
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(excess));
        queuedSkipped_ += excess;
    }
    if (!refresh_->isActive())
        refresh_->start();
}

void ExchangeFeed::TakeQueued() {
    refresh_->stop();
    std::vector<LogEntry> entries;
    entries.swap(queued_);
    queuedBytes_ = 0;
    const uint64_t skipped = std::exchange(queuedSkipped_, 0);
    if (!entries.empty() || skipped > 0)
        Append(entries, skipped);
}

void ExchangeFeed::Append(const std::vector<LogEntry>& entries, uint64_t skipped) {
    emit AboutToAppend();
    model_->Append(entries, skipped);
    emit Appended();
}

}  // namespace dln7w
