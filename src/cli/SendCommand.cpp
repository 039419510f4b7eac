/*
 * Runs the two plain exchanges with the bus: sending the frames given in the options, and
 * listening for a set time. Both connect, wait through CommandRun, close the port and turn the way
 * the wait ended into an exit status. SendFrames also compares the session's frame counters before
 * and after, since queuing a frame does not yet mean it was written.
 */
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "protocol/CommandFrame.h"

namespace dln7w::cli {

namespace {

using namespace std::chrono_literals;

// Waiting frames stay within about a second of line time (the writer refuses beyond that):
// they are out well within this, or the line is stuck.
constexpr auto LongestDrain = 5s;

}  // namespace

int SendFrames(CommandRun& run) {
    const CliOptions& options = run.Options();
    ConsoleSession& session = run.Session();
    if (!run.Connect(static_cast<uint8_t>(options.Address)))
        return ExitPortUnavailable;
    // The counters run on through the session, so only differences count: from 12 written, three
    // frames are settled at 14 written and one refused more.
    const FrameCounts before = session.Frames();
    for (const PanelCommand& frame : options.Frames)
        session.SendCommandTo(frame.Command, frame.Value, static_cast<uint8_t>(options.Address));
    const uint64_t wanted = options.Frames.size();
    const auto written = [&] { return session.Frames().Written - before.Written; };
    const auto settled = [&] {
        const FrameCounts now = session.Frames();
        return now.Written + now.Refused - before.Written - before.Refused >= wanted;
    };
    CommandRun::End end = run.Wait(settled, LongestDrain);
    if (end == CommandRun::End::Done && options.Listen.count() > 0)
        end = run.Wait(nullptr, options.Listen);
    const bool allOut = written() == wanted;
    run.Close();
    // A deadline is no failure in itself: it can end the listening, and after a stuck drain allOut
    // decides the status.
    if (end != CommandRun::End::Done && end != CommandRun::End::Deadline)
        return run.StatusOf(end);
    return allOut ? ExitSuccess : ExitFailedVerdict;
}

int Monitor(CommandRun& run) {
    const CliOptions& options = run.Options();
    if (!run.Connect(BroadcastAddress))
        return ExitPortUnavailable;
    const CommandRun::End end = run.Wait(nullptr, options.Duration);
    run.Close();
    return run.StatusOf(end);
}

}  // namespace dln7w::cli
