#include "cli/CommandRun.h"

#include <QEventLoop>
#include <QTimer>

#include <csignal>

#include "cli/ExitStatus.h"
#include "platform/StopSignals.h"
#include "session/ConsoleLog.h"

namespace dln7w::cli {

CommandRun::CommandRun(ConsoleSession& session, StopSignals& stops, Output& out,
                       const CliOptions& options)
    : session_(session),
      stops_(stops),
      out_(out),
      options_(options),
      text_(options.Json, out.Colour()) {
    connect(&session_.Log(), &ConsoleLog::EntriesReady, this, &CommandRun::Print);
    connect(&session_, &ConsoleSession::StateChanged, this, &CommandRun::Poke);
    connect(&session_, &ConsoleSession::ConnectionLost, this, [this] { linkLost_ = true; });
    if (stops_.Fd() >= 0) {
        stopNotifier_ = std::make_unique<QSocketNotifier>(stops_.Fd(), QSocketNotifier::Read);
        connect(stopNotifier_.get(), &QSocketNotifier::activated, this,
                &CommandRun::TakeStopSignal);
    }
}

CommandRun::~CommandRun() {
    Close();
}

void CommandRun::TakeStopSignal() {
    if (const int signal = stops_.Take(); signal != 0 && signal_ == 0)
        signal_ = signal;
    emit Poke();
}

void CommandRun::Print(const std::vector<LogEntry>& entries, uint64_t skipped) {
    if (skipped > 0)
        out_.Line(text_.SkippedLine(skipped));
    for (const LogEntry& entry : entries) {
        const bool message = entry.Kind == EntryKind::Message || entry.Kind == EntryKind::Boundary;
        // Every entry is read, so that a received frame split over two blocks is still told.
        const QString line = text_.Line(entry);
        if (rows_ == Rows::All || message)
            out_.Line(line);
    }
    if (out_.Closed())
        emit Poke();
}

bool CommandRun::Connect(uint8_t address) {
    session_.SetPortNumber(options_.Port);
    linkLost_ = false;
    const bool connected = session_.Connect(address);
    session_.FlushLog();
    return connected;
}

CommandRun::End CommandRun::Wait(const std::function<bool()>& done,
                                 std::optional<std::chrono::milliseconds> limit,
                                 std::chrono::milliseconds poll) {
    QEventLoop loop;
    std::optional<End> end;
    const auto finish = [&](End reason) {
        if (!end) {
            end = reason;
            loop.quit();
        }
    };
    const auto check = [&] {
        if (signal_ != 0)
            finish(End::Interrupted);
        else if (out_.Closed())
            finish(End::OutputClosed);
        else if (LinkLost())
            finish(End::LinkLost);
        else if (done && done())
            finish(End::Done);
    };
    const QMetaObject::Connection poked = connect(this, &CommandRun::Poke, &loop, check);
    QTimer ticker;
    if (done) {
        connect(&ticker, &QTimer::timeout, &loop, check);
        ticker.start(poll);
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);  // a coarse one may end a timed run early
    if (limit) {
        connect(&deadline, &QTimer::timeout, &loop, [&] { finish(End::Deadline); });
        deadline.start(*limit);
    }
    check();
    if (!end)
        loop.exec();
    disconnect(poked);
    return *end;
}

void CommandRun::Close() {
    session_.Close();
    session_.FlushLog();
}

int CommandRun::StatusOf(End end) const {
    switch (end) {
        case End::Interrupted:
            return ExitSignalBase + signal_;
        case End::LinkLost:
            return ExitLinkLost;
        case End::OutputClosed:
            return ExitOutputClosed;
        case End::Done:
        case End::Deadline:
            break;
    }
    return ExitSuccess;
}

QString CommandRun::InterruptionText(End end) const {
    switch (end) {
        case End::Interrupted:
            return signal_ == SIGINT   ? QStringLiteral("нажато Ctrl+C")
                   : signal_ == SIGHUP ? QStringLiteral("закрыт терминал")
                                       : QStringLiteral("получен сигнал %1").arg(signal_);
        case End::LinkLost:
            return QStringLiteral("потеряна связь");
        case End::OutputClosed:
            return QStringLiteral("закрыт стандартный вывод");
        case End::Done:
        case End::Deadline:
            break;
    }
    return {};
}

}  // namespace dln7w::cli
