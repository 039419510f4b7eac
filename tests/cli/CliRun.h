#pragma once
// dln7w of this build run as a child process, beside a virtual panel, in scratch folders of its
// own: a private virtual-port folder, empty device trees (the machine's serial ports are never
// looked at), and scratch journal and report folders.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/PanelRun.h"
#include "support/ChildProcess.h"
#include "support/Pty.h"

namespace dln7w::test {

// A finished run.
struct CliResult {
    int Status = -1;
    std::vector<std::string> Out;  // standard output's lines
    std::string Errors;            // standard error
};

class CliTest : public testing::Test {
  protected:
    CliTest();
    ~CliTest() override;

    // The program's arguments with the scratch device trees added.
    std::vector<std::string> Arguments(std::vector<std::string> args) const;
    // Runs dln7w to its end with nothing on standard input.
    CliResult Run(const std::vector<std::string>& args,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Starts dln7w with output piped (input from nowhere) or on a terminal of its own.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args) const;
    std::unique_ptr<ChildProcess> StartOnTerminal(const std::vector<std::string>& args) const;
    // Starts the virtual panel (--machine and `args`); it takes COM241. With `commands`, the
    // test changes its bus (panel_->Command).
    void StartPanel(const std::vector<std::string>& args = {}, bool commands = false);
    // The panel's frames as it received them (hex, no blanks), after stopping it.
    std::vector<std::string> StopPanelAndTakeFrames();

    // The journal's lines of every run so far, without time stamps, oldest file first.
    std::vector<std::string> JournalMessages() const;
    // The report folder's files with this ending (".csv", ".html"), by name: a check's own
    // reports ("check-"), or the sheets of the buses ("bus-").
    std::vector<std::string> Reports(const std::string& ending, const std::string& kind) const;
    static std::string ReadWhole(const std::string& path);
    // A report's CSV as text (UTF-8), whatever encoding it was written in.
    static std::string ReadCsv(const std::string& path);

    TempVirtualFolder folder_;  // XDG_RUNTIME_DIR
    TempDir scratch_;
    std::unique_ptr<PanelRun> panel_;
};

// Lines that contain `text`.
std::vector<std::string> Containing(const std::vector<std::string>& lines, const std::string& text);
// The frame's bytes as the panel's FRAME lines show them: "6E05012F5D".
std::string CompactFrame(uint8_t address, uint8_t command, uint16_t value);

}  // namespace dln7w::test
