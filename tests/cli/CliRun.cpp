/*
 * Runs the command-line program as a child process on scratch folders, beside a virtual panel when
 * a test starts one, and reads back what the run left behind. The constructor prepares folders and
 * environment before a child can start, and each way of starting the program adds the scratch port
 * root to its arguments. Output comes from the child, frames from the stopped panel, journal lines
 * and reports from files below the scratch XDG folders. Those readers spell out the folder names
 * the constructor made, so both must change together.
 */
#include "cli/CliRun.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PanelProcess.h"
#include "commissioning/CsvText.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {

namespace fs = std::filesystem;

CliTest::CliTest() {
    fs::create_directories(scratch_.Path() + "/ports/dev");
    fs::create_directories(scratch_.Path() + "/ports/sys/class/tty");
    for (const char* name : {"XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const std::string path = scratch_.Path() + "/" + name;
        fs::create_directories(path);
        setenv(name, path.c_str(), 1);
    }
    // A NO_COLOR inherited from the caller's shell would otherwise decide about colour in place of
    // the test.
    unsetenv("NO_COLOR");
}

CliTest::~CliTest() {
    // The panel goes while the scratch and virtual-port folders still exist, however the members
    // are ordered.
    panel_.reset();
}

std::vector<std::string> CliTest::Arguments(std::vector<std::string> args) const {
    args.push_back("--port-root");
    args.push_back(scratch_.Path() + "/ports");
    return args;
}

CliResult CliTest::Run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    ChildProcess child(DLN7W_CLI_PROGRAM, Arguments(args), ChildInput::Nothing);
    CliResult result;
    result.Status = child.Wait(&result.Out, timeout);
    result.Errors = child.Errors();
    return result;
}

std::unique_ptr<ChildProcess> CliTest::Start(const std::vector<std::string>& args) const {
    return std::make_unique<ChildProcess>(DLN7W_CLI_PROGRAM, Arguments(args), ChildInput::Nothing);
}

std::unique_ptr<ChildProcess> CliTest::StartOnTerminal(const std::vector<std::string>& args) const {
    ChildTerminal terminal{100, {"TERM=xterm"}, true};
    return std::make_unique<ChildProcess>(DLN7W_CLI_PROGRAM, Arguments(args), terminal);
}

void CliTest::StartPanel(const std::vector<std::string>& args, bool commands) {
    panel_ = std::make_unique<PanelRun>(args, commands);
    // ASSERT returns from this method alone; the calling test runs on unless it checks for a fatal
    // failure.
    ASSERT_NE(panel_->PortLine().find("com=COM241"), std::string::npos) << panel_->PortLine();
}

std::vector<std::string> CliTest::StopPanelAndTakeFrames() {
    std::vector<std::string> frames;
    if (!panel_)
        return frames;
    // Stopped before its lines are read, so that late frames are not missed; the object stays
    // because it holds those lines.
    panel_->Stop();
    for (const std::string& line : panel_->Lines("FRAME "))
        frames.push_back(LineFields(line)["hex"]);
    return frames;
}

std::vector<std::string> CliTest::JournalMessages() const {
    std::vector<fs::path> files;
    std::error_code error;
    // With an error code, a missing folder gives an empty range instead of an exception, so no
    // journal means no messages.
    for (const auto& entry :
         fs::directory_iterator(scratch_.Path() + "/XDG_STATE_HOME/dln7w-console", error)) {
        if (entry.path().extension() == ".log")
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting by path puts the oldest first as long as the file
    // names sort by date.
    std::sort(files.begin(), files.end());
    std::vector<std::string> messages;
    for (const auto& file : files) {
        // The stamp takes 10 + 1 + 8 + 2 = 21 characters; a line no longer than that is kept
        // whole.
        std::ifstream in(file);
        std::string line;
        // "dd.mm.yyyy hh:nn:ss: " before each message.
        while (std::getline(in, line))
            messages.push_back(line.size() > 21 ? line.substr(21) : line);
    }
    return messages;
}

std::vector<std::string> CliTest::Reports(const std::string& ending,
                                          const std::string& kind) const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(scratch_.Path() + "/XDG_DATA_HOME/dln7w-console/reports", error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(ending) && name.find("_" + kind) != std::string::npos)
            found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string CliTest::ReadWhole(const std::string& path) {
    // Binary mode leaves the bytes as written for ReadCsv to decode; a file that cannot be opened
    // reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CliTest::ReadCsv(const std::string& path) {
    return CsvFileText(QByteArray::fromStdString(ReadWhole(path))).toStdString();
}

std::vector<std::string> Containing(const std::vector<std::string>& lines,
                                    const std::string& text) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    return found;
}

// Address 5, command 1 and value 188 give "6E05012F5D".
std::string CompactFrame(uint8_t address, uint8_t command, uint16_t value) {
    const CommandFrame frame = BuildFrame(address, command, value);
    std::string hex;
    for (const uint8_t byte : frame) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", byte);
        hex += two;
    }
    return hex;
}

}  // namespace dln7w::test
