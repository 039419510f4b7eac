// dln7w: the console's jobs from a shell, for scripts, production and burn-in stations.

#include <QCoreApplication>

#include <cstdio>

#include "Version.h"
#include "cli/CliOptions.h"
#include "cli/CommandRun.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/Terminal.h"
#include "discovery/VendorDevices.h"
#include "platform/PortNames.h"
#include "platform/StopSignals.h"
#include "session/ConsoleSession.h"

namespace {

using namespace dln7w;
using namespace dln7w::cli;

// Help, version or a wrong line: answered without opening anything. -1 when the command runs.
int Answer(const ParsedLine& parsed, Output& out) {
    const CliOptions& options = parsed.Options;
    if (options.Help) {
        out.Line(options.Which == Command::None ? ProgramUsage() : CommandUsage(options.Which));
        return ExitSuccess;
    }
    if (options.Version) {
        out.Line(QStringLiteral("dln7w ") + QString::fromLatin1(VersionText));
        return ExitSuccess;
    }
    if (!parsed.Error.isEmpty()) {
        const QString help =
            options.Which == Command::None
                ? QStringLiteral("dln7w --help")
                : QStringLiteral("dln7w %1 --help").arg(CommandName(options.Which));
        out.Error(QStringLiteral("dln7w: ") + parsed.Error + QStringLiteral("\nПодробнее: ") +
                  help);
        return ExitUsage;
    }
    return -1;
}

int RunCommand(ConsoleSession& session, StopSignals& stops, Output& out,
               const CliOptions& options) {
    if (options.Which == Command::Ports)
        return ListPorts(session, stops, out, options);
    CommandRun run(session, stops, out, options);
    switch (options.Which) {
        case Command::Send:
            return SendFrames(run);
        case Command::Monitor:
            return Monitor(run);
        case Command::LoadTest:
            return RunLoadTest(run);
        case Command::Check:
            return CheckPanel(run);
        case Command::Assign:
            return AssignAddresses(run);
        case Command::Ports:
        case Command::None:
            break;
    }
    return ExitUsage;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any thread starts: interrupt, terminate and hang-up end the job the orderly way
    // (port closed, journal written, a report kept).
    StopSignals stops;
    KeepRunningWhenOutputCloses();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dln7w"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(VersionText));
    Output out;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const ParsedLine parsed = ParseCommandLine(arguments);
    if (const int answered = Answer(parsed, out); answered >= 0)
        return answered;
    const CliOptions& options = parsed.Options;
    const PortRoots roots = options.PortRoot.isEmpty()
                                ? SystemPortRoots()
                                : PortRootsUnder(options.PortRoot.toStdString());
    // The USB-serial vendor library, when installed, names its adapters in the port list.
    const VendorDevices vendorDevices;
    SessionSetup setup;
    setup.Vendor = &vendorDevices;
    ConsoleSession session(roots, setup);
    return RunCommand(session, stops, out, options);
}
