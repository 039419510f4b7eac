// The address assistant against the virtual panel: three panels of one bus addressed one after
// another end up at the addresses the bus's sheet records, as the panel's machine lines tell.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <map>

#include "PanelProcess.h"
#include "commissioning/AddressAssistant.h"
#include "protocol/CommandFrame.h"
#include "support/Pty.h"

namespace dln7w::test {
namespace {

// The console's send path reduced to writing each frame to the virtual port.
class PortLine final : public CommandLine {
  public:
    explicit PortLine(int fd) : fd_(fd) {}
    bool Connected() const override { return true; }
    QString PortName() const override { return QStringLiteral("COM241"); }
    uint8_t TargetAddress() const override { return BroadcastAddress; }
    void Send(uint8_t command, uint16_t value, uint8_t address) override {
        const CommandFrame frame = BuildFrame(address, command, value);
        EXPECT_EQ(write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    }
    bool LoadTestRunning() const override { return false; }
    void StopLoadTest() override {}

  private:
    int fd_;
};

TEST(AddressingPanel, ThreePanelsEndUpAtTheRecordedAddresses) {
    TempVirtualFolder folder;
    QTemporaryDir reports;
    PanelProcess panel({"--machine", "--address", "200,201,202"});
    const std::string node = LineFields(panel.WaitFor("PORT "))["node"];
    const int fd = open((folder.Folder() + "/" + node).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    PortLine line(fd);
    ReportArchive archive(reports.path().toStdString());
    BusWork work(archive, reports.filePath(QStringLiteral("config")).toStdString());
    AddressAssistant assistant(line, work);
    assistant.Begin();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto current = static_cast<uint8_t>(200 + i);
        // Each panel came with an address of its own here.
        work.SetFactoryAddress(current);
        // The first by hand, the next as proposed: 10, 11, 12.
        const QString typed =
            i == 0 ? QStringLiteral("10") : QString::number(assistant.ProposedAddress());
        ASSERT_TRUE(assistant.Submit(QString(), typed).isEmpty());
        assistant.Answer(true);  // one panel at that address
        // The panel took its new address and was the one to show it.
        auto moved = LineFields(panel.WaitFor("ADDRESS "));
        EXPECT_EQ(moved["index"], std::to_string(i));
        EXPECT_EQ(moved["previous"], std::to_string(current));
        EXPECT_EQ(moved["address"], std::to_string(10 + i));
        auto shown = LineFields(panel.WaitFor("FRAME "));
        EXPECT_EQ(shown["code"], std::to_string(CmdShowAddress));
        EXPECT_EQ(shown["panels"], std::to_string(i));
        assistant.Answer(true);
    }
    assistant.Finish();
    close(fd);
    panel.Signal(SIGTERM);
    std::vector<std::string> rest;
    ASSERT_EQ(panel.Wait(&rest), 0);

    const BusSheet& sheet = work.Sheet();
    ASSERT_EQ(sheet.Panels.size(), 3u);
    std::map<std::string, std::string> finalAddress;
    for (const auto& l : rest) {
        if (l.rfind("STATS panel ", 0) == 0) {
            auto f = LineFields(l);
            finalAddress[f["index"]] = f["address"];
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sheet.Panels[i].Addressed, Addressing::Confirmed);
        EXPECT_EQ(finalAddress[std::to_string(i)], std::to_string(sheet.Panels[i].Address));
    }
    EXPECT_TRUE(work.LastSave().Saved);
}

}  // namespace
}  // namespace dln7w::test
