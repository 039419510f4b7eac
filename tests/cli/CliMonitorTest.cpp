// dln7w monitor: what arrives on the port, read as the exchange window reads it, on a
// pseudo-terminal the test feeds; a stop signal ends it with the port closed and the journal's
// last line written.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

#include "cli/CliRun.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {
namespace {

using namespace std::chrono_literals;

class CliMonitor : public CliTest {
  protected:
    // The port the test plays the far side of, as COM241.
    void SetUp() override { folder_.Register(pty_); }

    // Starts the monitor and waits until it says it is connected.
    std::unique_ptr<ChildProcess> StartMonitor(const std::vector<std::string>& options) {
        std::vector<std::string> args{"monitor", "COM241"};
        args.insert(args.end(), options.begin(), options.end());
        auto monitor = Start(args);
        const std::string first = monitor->WaitFor("", 10s);
        EXPECT_NE(first.find("Подключено к COM241"), std::string::npos) << first;
        return monitor;
    }

    PtyPair pty_;
};

std::vector<uint8_t> Bytes(const CommandFrame& frame) {
    return {frame.begin(), frame.end()};
}

TEST_F(CliMonitor, ReadsFramesAsTheExchangeWindowDoes) {
    auto monitor = StartMonitor({"--duration", "5"});
    // Each block is written once the one before has been printed, so that each is a read of
    // its own: a frame, a frame split over two reads, a wrong checksum with bytes that are none.
    const std::vector<std::vector<uint8_t>> blocks = {
        Bytes(BuildFrame(5, CmdDisplayGreen, 188)),  // 6E 05 01 2F 5D
        {0x6E, 0x05},
        {0x01, 0x2F, 0x5D},
        {0x6E, 0x05, 0x01, 0x2F, 0x5E, 0x01, 0x02},
    };
    std::vector<std::string> received;
    for (const auto& block : blocks) {
        pty_.Write(block);
        received.push_back(monitor->WaitFor("", 10s));
    }
    EXPECT_NE(
        received[0].find("  принято     6E 05 01 2F 5D  05 (5) · зелёный · 188 · сумма верна"),
        std::string::npos)
        << received[0];
    EXPECT_NE(received[1].find("6E 05  начало кадра"), std::string::npos) << received[1];
    EXPECT_NE(received[2].find("01 2F 5D  окончание кадра: 05 (5) · зелёный · 188 · сумма верна"),
              std::string::npos)
        << received[2];
    EXPECT_NE(received[3].find("сумма неверна (5E, нужна 5D); не кадр"), std::string::npos)
        << received[3];
    std::vector<std::string> rest;
    EXPECT_EQ(monitor->Wait(&rest, 10s), 0);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_NE(rest.back().find("Отключено COM241"), std::string::npos);
    // It listens only: nothing went out.
    EXPECT_TRUE(pty_.ReadFor(50ms).empty());
}

TEST_F(CliMonitor, JsonLinesForAScript) {
    auto monitor = StartMonitor({"--json", "--duration", "2"});
    pty_.Write(Bytes(BuildFrame(255, CmdShowAddress, 0)));
    const QJsonObject received =
        QJsonDocument::fromJson(QByteArray::fromStdString(monitor->WaitFor("", 10s))).object();
    EXPECT_EQ(received["kind"].toString(), "received");
    EXPECT_EQ(received["hex"].toString(), "6E FF 30 00 63");
    EXPECT_EQ(received["meaning"].toString(), "все · Вывести адрес · сумма верна");
    EXPECT_TRUE(received["time"].toString().endsWith('Z'));
    std::vector<std::string> rest;
    EXPECT_EQ(monitor->Wait(&rest, 10s), 0);
    ASSERT_EQ(rest.size(), 1u);
    const QJsonObject closed = QJsonDocument::fromJson(QByteArray::fromStdString(rest[0])).object();
    EXPECT_EQ(closed["kind"].toString(), "message");
}

// Ctrl+C: status 130, the port let go (another program may open it at once) and the journal
// ends with the disconnect.
TEST_F(CliMonitor, InterruptClosesThePortAndWritesTheJournal) {
    auto monitor = StartMonitor({});
    monitor->Signal(SIGINT);
    std::vector<std::string> lines;
    EXPECT_EQ(monitor->Wait(&lines, 10s), 130);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Отключено COM241"), std::string::npos);
    const auto journal = JournalMessages();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "Отключено COM241: ");
    EXPECT_EQ(Run({"monitor", "COM241", "--duration", "0"}).Status, 0);
}

TEST_F(CliMonitor, OtherStopSignalsTellTheirNumber) {
    auto monitor = StartMonitor({});
    monitor->Signal(SIGTERM);
    EXPECT_EQ(monitor->Wait(nullptr, 10s), 128 + SIGTERM);
}

TEST_F(CliMonitor, LostLinkEndsItWithItsStatus) {
    auto monitor = StartMonitor({});
    pty_.CloseMaster();  // unplugged
    std::vector<std::string> lines;
    EXPECT_EQ(monitor->Wait(&lines, 10s), 4);
    EXPECT_EQ(Containing(lines, "Потеряна связь с COM241").size(), 1u);
}

}  // namespace
}  // namespace dln7w::test
