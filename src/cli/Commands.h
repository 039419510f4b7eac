#pragma once
// The commands of dln7w; each returns the program's exit status (ExitStatus.h).

#include "cli/CliOptions.h"
#include "cli/CommandRun.h"
#include "cli/Output.h"
#include "session/ConsoleSession.h"

namespace dln7w {
class StopSignals;
}

namespace dln7w::cli {

// The port list: the selector's items on standard output, the ports left out on standard
// error; or every port as a JSON line. A stop signal that came meanwhile is its status.
int ListPorts(ConsoleSession& session, StopSignals& stops, Output& out, const CliOptions& options);
// The frames in order, each printed once it left the port; then what arrives while listening.
int SendFrames(CommandRun& run);
// What arrives on the port, until the duration ends or a stop signal comes.
int Monitor(CommandRun& run);
// The load test with its progress and its verdict.
int RunLoadTest(CommandRun& run);
// The panel check, step by step.
int CheckPanel(CommandRun& run);
// The site plan's addresses given panel by panel.
int AssignAddresses(CommandRun& run);

}  // namespace dln7w::cli
