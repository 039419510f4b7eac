/*
 * Passes text lines from producing threads to a consumer, with one mutex guarding both the deque
 * and the scheduled mark.
 */
#include "console/LogQueue.h"

#include <algorithm>
#include <vector>

namespace dln7w {

bool LogQueue::Push(QString line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    if (scheduled_)
        return false;
    scheduled_ = true;
    return true;
}

LogQueue::Batch LogQueue::Take(std::size_t maxLines) {
    std::vector<QString> taken;
    Batch batch;
    {
        std::lock_guard lock(mutex_);
        const std::size_t n = std::min(maxLines, lines_.size());
        taken.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            taken.push_back(std::move(lines_.front()));
            lines_.pop_front();
        }
        batch.more = !lines_.empty();
        // Set under the same lock as the emptiness test, so no Push can slip in between and go
        // undrained.
        scheduled_ = batch.more;
    }
    // Joined outside the lock so producers are never held up by the copying.
    qsizetype size = 0;
    for (const QString& line : taken) size += line.size() + 1;
    batch.text.reserve(size);
    for (const QString& line : taken) {
        if (batch.lines > 0)
            batch.text += QLatin1Char('\n');
        batch.text += line;
        ++batch.lines;
    }
    return batch;
}

// The mark stays as it is: a drain already posted still runs, takes nothing and resets it.
void LogQueue::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace dln7w
