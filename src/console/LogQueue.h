#pragma once
// Log lines on their way from other threads to the owner thread.

#include <cstddef>
#include <deque>
#include <mutex>

#include <QString>

namespace dln7w {

// A queue of finished log lines plus the "a drain is scheduled" mark, so that a burst of lines
// costs one owner-queue post and is appended as one batch.
//
// Thread safety: every member may be called from any thread.
class LogQueue {
  public:
    // Queues a line; true when no drain was scheduled yet and the caller must schedule one.
    bool Push(QString line);

    struct Batch {
        QString text;           // the lines joined with '\n'
        std::size_t lines = 0;  // how many lines `text` holds
        bool more = false;      // lines remain: the drain stays scheduled, schedule it again
    };
    // Takes at most `maxLines` of the oldest lines. When none remain, the drain is no longer
    // scheduled, so the next Push asks for a new one.
    Batch Take(std::size_t maxLines);

    // Drops every queued line (the log is being cleared); a scheduled drain finds nothing.
    void Clear();

  private:
    std::mutex mutex_;
    std::deque<QString> lines_;
    bool scheduled_ = false;
};

}  // namespace dln7w
