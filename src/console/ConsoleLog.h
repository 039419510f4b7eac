#pragma once
// The console's log: lines from any thread are stamped, written to the journal at once, and
// handed to the view in batches at a human refresh rate, in the order they came.

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

namespace dln7w {

class Journal;
class OwnerQueue;

// Thread safety: Add may be called from any thread and never waits for the owner thread or the
// disk. Clear, Flush and the signals belong to the owner thread (the one that drains `owner`).
class ConsoleLog final : public QObject {
    Q_OBJECT

  public:
    // A line appears within this after it was added, and the view takes lines no more often.
    static constexpr std::chrono::milliseconds BatchEvery{50};

    // `journal` may be null. At most `viewLines` lines (and MaxWaitingChars characters) wait
    // for the view: older ones would leave it at once anyway, and the journal has them.
    ConsoleLog(OwnerQueue& owner, Journal* journal, std::size_t viewLines);
    static constexpr qsizetype MaxWaitingChars = 8 << 20;
    ~ConsoleLog() override;

    void Add(QStringView message);
    // Lines not yet shown never reach the view; the journal keeps them.
    void Clear();
    // Hands every waiting line to the view now.
    void Flush();

  signals:
    // The lines joined with '\n', oldest first.
    void LinesReady(const QString& lines);
    void Cleared();

  private:
    void ScheduleDrain();
    void Drain();

    OwnerQueue& owner_;
    Journal* journal_;
    const std::size_t viewLines_;
    std::mutex mutex_;
    std::deque<QString> lines_;
    qsizetype chars_ = 0;     // in lines_
    bool scheduled_ = false;  // a drain is on its way
    // Posted closures check this on the owner thread, where the log is also destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QTimer timer_;
    QElapsedTimer sinceDrain_;
};

}  // namespace dln7w
