#pragma once
// What every command that opens a port runs on: the session, the log's entries printed as they
// come, the requests to stop (signals), and waiting in the event loop for what ends a step.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QSocketNotifier>

#include "cli/CliOptions.h"
#include "cli/Output.h"
#include "cli/TrafficText.h"
#include "session/ConsoleSession.h"
#include "session/LogEntry.h"

namespace dln7w {
class StopSignals;
}

namespace dln7w::cli {

// Thread safety: the thread that made the session and runs its event loop.
class CommandRun final : public QObject {
    Q_OBJECT

  public:
    enum class End { Done, Deadline, Interrupted, LinkLost, OutputClosed };
    // Which of the log's entries are printed.
    enum class Rows { All, MessagesOnly };

    CommandRun(ConsoleSession& session, StopSignals& stops, Output& out, const CliOptions& options);
    ~CommandRun() override;  // closes the port when it is still open

    ConsoleSession& Session() { return session_; }
    Output& Out() { return out_; }
    const CliOptions& Options() const { return options_; }
    void PrintRows(Rows rows) { rows_ = rows; }

    // Opens the command's port, targeting `address`; false when it does not open (the log has
    // said why).
    bool Connect(uint8_t address);
    // Runs the event loop until `done` holds (asked every `poll` and whenever something
    // happens), `limit` passes, a stop signal comes, the link is lost or standard output
    // closes, whichever is first.
    End Wait(const std::function<bool()>& done, std::optional<std::chrono::milliseconds> limit,
             std::chrono::milliseconds poll = std::chrono::milliseconds(20));
    // Lets the port go (a running load test stops first) and prints what the log still holds.
    void Close();
    // The status for a run that `end` cut short (Interrupted, LinkLost, OutputClosed).
    int StatusOf(End end) const;
    // Why `end` cut the run short, for a sheet left incomplete: "нажато Ctrl+C".
    QString InterruptionText(End end) const;
    // The link of this run's connection was lost.
    bool LinkLost() const { return linkLost_; }

  signals:
    // Something Wait looks at may have changed.
    void Poke();

  private:
    void Print(const std::vector<LogEntry>& entries, uint64_t skipped);
    void TakeStopSignal();

    ConsoleSession& session_;
    StopSignals& stops_;
    Output& out_;
    const CliOptions& options_;
    TrafficText text_;
    Rows rows_ = Rows::All;
    std::unique_ptr<QSocketNotifier> stopNotifier_;
    int signal_ = 0;  // the stop signal that came, 0 while none did
    bool linkLost_ = false;
};

}  // namespace dln7w::cli
