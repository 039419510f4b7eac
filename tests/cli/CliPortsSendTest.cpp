// dln7w ports and dln7w send against the virtual panel: the list as the selector shows it, a
// busy port with its holder, and frames on the wire as the panel received them.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

#include "cli/CliRun.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {
namespace {

using namespace std::chrono_literals;

// A line that isn't a JSON object gives an empty object, whose fields read as "" and 0, so bad
// output shows up as failed comparisons in the caller rather than as a crash.
QJsonObject Json(const std::string& line) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

class CliPorts : public CliTest {};
class CliSend : public CliTest {};

TEST_F(CliPorts, ListsThePanelsPortAsTheSelectorShowsIt) {
    StartPanel();
    const CliResult text = Run({"ports"});
    EXPECT_EQ(text.Status, 0) << text.Errors;
    // Comparing the whole vector also proves that nothing else was printed on standard output.
    EXPECT_EQ(text.Out, std::vector<std::string>{"COM241 (Виртуальное табло ДЛН-7W, ttyV0)"});
    EXPECT_EQ(text.Errors, "");

    const CliResult json = Run({"ports", "--json"});
    EXPECT_EQ(json.Status, 0) << json.Errors;
    ASSERT_EQ(json.Out.size(), 1u);
    const QJsonObject port = Json(json.Out[0]);
    EXPECT_EQ(port["port"].toString(), "COM241");
    EXPECT_EQ(port["number"].toInt(), 241);
    EXPECT_EQ(port["state"].toString(), "free");
    EXPECT_EQ(port["device"].toString().toStdString(), folder_.Folder() + "/ttyV0");
    EXPECT_EQ(port["description"].toString(), "Виртуальное табло ДЛН-7W, ttyV0");
    // The scan opened the port and let it go without a frame.
    EXPECT_TRUE(StopPanelAndTakeFrames().empty());
}

// No panel is started, so there is nothing to list. That is not an error: the status stays 0 and
// the notice goes to standard error, leaving standard output empty for a script that reads the
// list.
TEST_F(CliPorts, NoPortAtAllIsTold) {
    const CliResult r = Run({"ports"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Out.empty());
    EXPECT_EQ(r.Errors, "Нет доступных COM-портов!\n");
}

// Another dln7w holds the port: the list names it, and a command on that port is refused.
TEST_F(CliPorts, BusyPortIsToldWithItsHolderAndRefused) {
    StartPanel();
    const auto monitor = Start({"monitor", "COM241"});
    // The monitor must have the port open before the list is taken. Without this wait the scan
    // could run first and find the port free.
    ASSERT_NE(monitor->WaitFor("", 10s).find("Подключено к COM241"), std::string::npos);

    const CliResult text = Run({"ports"});
    EXPECT_EQ(text.Status, 0);
    // In text form a busy port is left out of the list and told on standard error; with --json it
    // is an object on standard output like any other port.
    EXPECT_TRUE(text.Out.empty());
    const std::string holder =
        "открыт программой dln7w (pid " + std::to_string(monitor->Pid()) + ")";
    EXPECT_NE(text.Errors.find("Порт COM241 занят: "), std::string::npos) << text.Errors;
    EXPECT_NE(text.Errors.find(holder), std::string::npos) << text.Errors;

    const CliResult json = Run({"ports", "--json"});
    ASSERT_EQ(json.Out.size(), 1u);
    const QJsonObject port = Json(json.Out[0]);
    EXPECT_EQ(port["state"].toString(), "busy");
    EXPECT_EQ(port["holder"].toString(), "dln7w");
    EXPECT_EQ(port["pid"].toInt(), monitor->Pid());

    const CliResult send = Run({"send", "COM241", "off"});
    EXPECT_EQ(send.Status, 3);
    // The refusal is looked for on standard output, where the connection's messages go, and it
    // names the same holder as the list does.
    EXPECT_EQ(Containing(send.Out, "Ошибка подключения к COM241").size(), 1u);
    EXPECT_EQ(Containing(send.Out, holder).size(), 1u);

    monitor->Signal(SIGINT);
    // 130 is 128 plus 2, the number of SIGINT.
    EXPECT_EQ(monitor->Wait(), 130);
    // Neither the listening monitor nor the refused send may have put a frame on the wire.
    EXPECT_TRUE(StopPanelAndTakeFrames().empty());
}

TEST_F(CliSend, EveryFrameReachesTheWireInOrder) {
    StartPanel();
    const CliResult r =
        Run({"send", "COM241", "--address", "5", "green", "188", "red", "1023", "segment", "15",
             "new-address", "7", "show-address", "eights", "dashes", "firmware", "off"});
    EXPECT_EQ(r.Status, 0) << r.Errors;
    // Worked out by BuildFrame, whose table tests hold the arithmetic.
    const std::vector<std::string> expected = {
        CompactFrame(5, CmdDisplayGreen, 188),   CompactFrame(5, CmdDisplayRed, 1023),
        CompactFrame(5, CmdSegmentBase + 15, 0), CompactFrame(5, CmdSetAddress, 7),
        CompactFrame(5, CmdShowAddress, 0),      CompactFrame(5, CmdShowEights, 0),
        CompactFrame(5, CmdShowDashes, 0),       CompactFrame(5, CmdShowFirmware, 0),
        CompactFrame(5, CmdDisplayOff, 0),
    };
    // The panel is stopped before its frames are taken, and the whole list is compared, so a
    // missing, repeated or reordered frame fails.
    EXPECT_EQ(StopPanelAndTakeFrames(), expected);
    // Each frame printed once it left the port, in hex and in words, between the connection's
    // two lines.
    const auto sent = Containing(r.Out, "  отправлено  ");
    // Asserted, because the next lines index the first entry and take the front and back of the
    // output.
    ASSERT_EQ(sent.size(), expected.size());
    // The last byte is the checksum that brings the sum of all five to a multiple of 256: 6E + 05
    // + 01 + 2F = A3, and A3 + 5D = 100 in hex.
    EXPECT_NE(sent[0].find("6E 05 01 2F 5D  05 (5) · зелёный · 188"), std::string::npos) << sent[0];
    EXPECT_NE(r.Out.front().find("сообщение   Подключено к COM241"), std::string::npos);
    EXPECT_NE(r.Out.back().find("Отключено COM241"), std::string::npos);
    // And the journal has them as the window's log would.
    const auto journal = JournalMessages();
    EXPECT_EQ(Containing(journal, "Отправлена команда: 6E 05 01 2F 5D").size(), 1u);
    // The count catches a frame journalled twice or not at all, which the single match above would
    // not.
    EXPECT_EQ(Containing(journal, "Отправлена команда: ").size(), expected.size());
}

TEST_F(CliSend, AllPanelsUnlessAnAddressIsGiven) {
    StartPanel();
    EXPECT_EQ(Run({"send", "COM241", "green", "12"}).Status, 0);
    EXPECT_EQ(Run({"send", "COM241", "--broadcast", "red", "12"}).Status, 0);
    // One panel runs through both commands, so its list holds the frames of both in the order they
    // were run. The second run also needs the first to have let the port go.
    EXPECT_EQ(StopPanelAndTakeFrames(),
              (std::vector<std::string>{CompactFrame(255, 1, 12), CompactFrame(255, 2, 12)}));
}

TEST_F(CliSend, ListensForWhatComesBack) {
    // With --echo the panel sends back what it receives, which gives send something to hear.
    StartPanel({"--echo"});
    // --listen keeps the run going for a second after sending; without it the port could close
    // before the echo arrives.
    const CliResult text =
        Run({"send", "COM241", "--address", "5", "green", "188", "--listen", "1"});
    EXPECT_EQ(text.Status, 0) << text.Errors;
    const auto received = Containing(text.Out, "  принято  ");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find("6E 05 01 2F 5D  05 (5) · зелёный · 188 · сумма верна"),
              std::string::npos)
        << received[0];

    const CliResult json =
        Run({"send", "COM241", "--json", "--address", "5", "eights", "--listen", "1"});
    EXPECT_EQ(json.Status, 0);
    std::vector<QJsonObject> kinds;
    for (const auto& line : json.Out) kinds.push_back(Json(line));
    // The order of the four lines is part of the check, and the fixed indexes below rely on this
    // count.
    ASSERT_EQ(kinds.size(), 4u);  // connected, sent, received, disconnected
    EXPECT_EQ(kinds[0]["kind"].toString(), "message");
    EXPECT_EQ(kinds[1]["kind"].toString(), "sent");
    EXPECT_EQ(kinds[1]["address"].toInt(), 5);
    EXPECT_EQ(kinds[1]["command"].toInt(), CmdShowEights);
    // The checksum again: 6E + 05 + 31 + 00 = A4, and A4 + 5C = 100 in hex.
    EXPECT_EQ(kinds[1]["hex"].toString(), "6E 05 31 00 5C");
    EXPECT_EQ(kinds[2]["kind"].toString(), "received");
    // A sent line carries its address and command directly, but a received one keeps them in a
    // list of frames. If the list were empty, at(0) would give an empty object and the address
    // check would fail.
    const QJsonObject echoed = kinds[2]["frames"].toArray().at(0).toObject();
    EXPECT_EQ(echoed["address"].toInt(), 5);
    EXPECT_EQ(echoed["command"].toInt(), CmdShowEights);
    // The checksum field is the verdict on the sum, true when it matches, not the byte itself.
    EXPECT_TRUE(echoed["checksum"].toBool());
    EXPECT_EQ(kinds[3]["kind"].toString(), "message");
}

}  // namespace
}  // namespace dln7w::test
