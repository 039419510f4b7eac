#include <QElapsedTimer>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/LoadTestFigures.h"
#include "commissioning/AddressText.h"

namespace dln7w::cli {

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Once stopped, what waits in the writer is out within about a second of line time.
constexpr auto LongestDrain = 2s;

QString Seconds(milliseconds time) {
    return QString::number(static_cast<double>(time.count()) / 1000.0, 'f', 1);
}

QString Percent(double share) {
    return QString::number(share, 'f', 2) + QStringLiteral(" %");
}

QString ProgressText(const LoadTestFigures& f, double rate) {
    return QStringLiteral("Отправлено кадров: %1 · %2 кадр/с · %3 расписания · %4 с")
        .arg(f.Sent)
        .arg(QString::number(rate, 'f', 1), Percent(f.Share()), Seconds(f.Elapsed));
}

// The progress line: the figures, and the rate since it was last drawn.
class ProgressLine {
  public:
    void Show(Output& out, const LoadTestFigures& f) {
        const milliseconds span = f.Elapsed - lastAt_;
        if (span < 500ms)
            return;
        const double rate =
            static_cast<double>(f.Sent - lastSent_) * 1000.0 / static_cast<double>(span.count());
        out.Progress(ProgressText(f, rate));
        lastSent_ = f.Sent;
        lastAt_ = f.Elapsed;
    }

  private:
    uint64_t lastSent_ = 0;
    milliseconds lastAt_{0};
};

void PrintSummary(Output& out, const CliOptions& options, const LoadTestFigures& f,
                  const QString& end) {
    out.EndProgress();
    out.Line(QStringLiteral("Нагрузочный тест COM%1, табло %2: %3 с")
                 .arg(options.Port)
                 .arg(AddressListText(static_cast<uint8_t>(options.Address)), Seconds(f.Elapsed)));
    out.Line(QStringLiteral("Отправлено кадров: %1, не отправлено: %2").arg(f.Sent).arg(f.NotSent));
    out.Line(QStringLiteral("По расписанию: %1, отправлено %2 (нужно не меньше %3)")
                 .arg(f.Scheduled)
                 .arg(Percent(f.Share()), Percent(LoadTestFigures::HeldShare)));
    out.Line(QStringLiteral("Потерь связи: %1").arg(f.Losses));
    out.Line(QStringLiteral("Итог: ") + end);
}

// The figures since `before`, the test having run for `elapsed`.
LoadTestFigures Measure(const ConsoleSession& session, const FrameCounts& before,
                        const LoadTestSettings& settings, milliseconds elapsed, uint64_t losses) {
    const FrameCounts now = session.Frames();
    LoadTestFigures f;
    f.Sent = now.Written - before.Written;
    f.NotSent = (now.Refused - before.Refused) + (now.Unsent - before.Unsent);
    f.Scheduled = ScheduledFrames(settings, elapsed);
    f.Losses = losses;
    f.Elapsed = elapsed;
    return f;
}

}  // namespace

int RunLoadTest(CommandRun& run) {
    const CliOptions& options = run.Options();
    ConsoleSession& session = run.Session();
    Output& out = run.Out();
    run.PrintRows(CommandRun::Rows::MessagesOnly);  // 334 frames a second go to the journal
    if (!run.Connect(static_cast<uint8_t>(options.Address)))
        return ExitPortUnavailable;
    const FrameCounts before = session.Frames();
    QElapsedTimer clock;
    clock.start();
    session.ApplyLoadTest(options.LoadTest);
    const auto elapsed = [&clock] { return milliseconds(clock.elapsed()); };
    const auto losses = [&run] { return run.LinkLost() ? uint64_t{1} : uint64_t{0}; };

    ProgressLine progress;
    const auto showProgress = [&] {
        progress.Show(out, Measure(session, before, options.LoadTest, elapsed(), losses()));
        return false;
    };
    const CommandRun::End end =
        run.Wait(out.ErrorIsTerminal() ? std::function<bool()>(showProgress) : nullptr,
                 options.Duration, 1s);
    session.StopLoadTest();
    const milliseconds ran = elapsed();
    // What the writer still holds goes out before the port closes, unless the run was cut.
    if (end == CommandRun::End::Deadline) {
        run.Wait(
            [&] {
                const FrameCounts now = session.Frames();
                return now.Written - before.Written >= now.Accepted - before.Accepted;
            },
            LongestDrain, 5ms);
    }
    run.Close();
    const LoadTestFigures f = Measure(session, before, options.LoadTest, ran, losses());
    if (end != CommandRun::End::Deadline) {
        PrintSummary(out, options, f,
                     end == CommandRun::End::LinkLost
                         ? QStringLiteral("не выдержан, потеряна связь")
                         : QStringLiteral("прерван"));
        return run.StatusOf(end);
    }
    PrintSummary(out, options, f,
                 f.Held() ? QStringLiteral("выдержан") : QStringLiteral("не выдержан"));
    return f.Held() ? ExitSuccess : ExitFailedVerdict;
}

}  // namespace dln7w::cli
