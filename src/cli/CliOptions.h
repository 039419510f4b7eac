#pragma once
// The command line of dln7w: the command, its port and its options, all checked before any
// port is opened. Errors are texts for the user (Russian); option names are English words.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "commissioning/CheckSteps.h"
#include "loadtest/LoadTestScheduler.h"

namespace dln7w::cli {

enum class Command { None, Ports, Send, Monitor, LoadTest, Check, Assign };

struct CliOptions {
    Command Which = Command::None;
    bool Help = false;     // --help: of the program, or of the command given
    bool Version = false;  // --version
    QString PortRoot;      // --port-root DIR: device trees under DIR instead of the system's
    int Port = 0;          // the COM number of PORT
    int Address = -1;      // 0..254, 255 for every panel; -1 when not given
    bool Json = false;
    std::vector<PanelCommand> Frames;  // send: in the order given
    std::chrono::milliseconds Listen{0};
    std::optional<std::chrono::milliseconds> Duration;  // none: until interrupted
    // loadtest: on, the window's defaults (1000 ms, 3 ms, red, 88) unless options say else.
    LoadTestSettings LoadTest{true, 1000, 3, 0, 88};
    std::chrono::milliseconds AutoStep{0};  // check: 0 when the operator judges each step
    QString Firmware;                       // check: the version the panel should show
    QString PlanFile;                       // assign: the site plan
    // assign: the address new panels come with; none: "Новый адрес" goes to every panel.
    std::optional<uint8_t> FactoryAddress = 0;
    bool Yes = false;         // assign: a fixture holds one panel at a time
    bool AllowReuse = false;  // assign: an address or serial another panel has may be given
    QString Sheet;            // assign, check: the saved sheet to go on with
    bool NewSheet = false;    // assign, check: a new sheet, whatever is saved
};

struct ParsedLine {
    CliOptions Options;
    QString Error;  // empty when the line is good
};

// The arguments after the program's name.
ParsedLine ParseCommandLine(const QStringList& arguments);

// The program's help: commands, common options, exit statuses.
QString ProgramUsage();
// One command's help.
QString CommandUsage(Command command);
// "send", "loadtest" …
QString CommandName(Command command);

}  // namespace dln7w::cli
