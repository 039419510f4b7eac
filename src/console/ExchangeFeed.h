#pragma once
// What the exchange window shows, kept from the start of the run whether or not the window has
// been made yet: its rows, and the entries that wait to become rows while a window shows them.
// Both are bounded in entries and in bytes, so a peer that answers in large blocks cannot grow
// the console however long it runs, and the window itself is made only when first asked for.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QObject>

#include "session/LogEntry.h"

class QTimer;

namespace dln7w {

class ConsoleLog;
class ExchangeModel;

// Thread safety: owner (user-interface) thread only; the log hands it entries there.
class ExchangeFeed final : public QObject {
    Q_OBJECT

  public:
    // Bytes and characters of the entries that wait, as the log's own queue holds.
    static constexpr std::size_t MaxQueuedBytes = std::size_t{8} << 20;

    // Takes every entry `log` hands out from now on, keeping as many rows as the log's view
    // keeps lines.
    explicit ExchangeFeed(ConsoleLog& log, QObject* parent = nullptr);
    // Entries come through Queue or Append only.
    explicit ExchangeFeed(std::size_t maxRows, QObject* parent = nullptr);
    ~ExchangeFeed() override;

    ExchangeModel& Model() { return *model_; }
    // While a window is there, entries wait and become rows a few times a second (drawing the
    // rows is what costs); before that, at once.
    void SetWindowed(bool windowed);
    // A batch from the log.
    void Queue(const std::vector<LogEntry>& entries, uint64_t skipped);
    // The entries become rows now, between AboutToAppend and Appended.
    void Append(const std::vector<LogEntry>& entries, uint64_t skipped);
    std::size_t QueuedEntries() const { return queued_.size(); }
    std::size_t QueuedBytes() const { return queuedBytes_; }

  signals:
    void AboutToAppend();
    void Appended();

  private:
    void TakeQueued();

    ExchangeModel* model_ = nullptr;
    std::size_t maxRows_ = 0;
    std::vector<LogEntry> queued_;
    std::size_t queuedBytes_ = 0;
    uint64_t queuedSkipped_ = 0;
    QTimer* refresh_ = nullptr;
    bool windowed_ = false;
};

}  // namespace dln7w
