// The driver over real pseudo-terminal pairs: the test plays the panel on the master side.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>

#include "SerialLinkTestSeam.h"
#include "comm/LinkWorkers.h"
#include "comm/SerialLink.h"
#include "platform/OwnerQueue.h"
#include "platform/PortNames.h"
#include "support/Polling.h"
#include "support/Pty.h"
#include "texts/OperatorTexts.h"

namespace dln7w {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using test::WaitUntil;

// The port's own words for how an Open ended ("" when it opened).
std::string OpenFailureText(SerialLink& link) {
    return OpenOutcomeText(link.Open().Outcome);
}

class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ThreadSanitizer starts a helper thread of its own with the first thread; let it.
        std::thread([] {}).join();
        fdsBefore_ = test::OpenFdCount();
        threadsBefore_ = test::ThreadCount();
        comm_.SetDevicePath(pty_.SlavePath());
        comm_.OnReceiveData = [this](const uint8_t* bytes, uint16_t count) {
            bursts_.emplace_back(bytes, bytes + count);
        };
        comm_.OnLinkError = [this](SerialLink&) { ++failures_; };
    }

    void OpenConfigured() {
        comm_.SetBaudRate(19200);
        ASSERT_TRUE(comm_.Open());
        ASSERT_TRUE(comm_.Connected());
    }

    std::size_t ReceivedBytes() const {
        return std::accumulate(bursts_.begin(), bursts_.end(), std::size_t{0},
                               [](std::size_t n, const auto& b) { return n + b.size(); });
    }

    void ExpectNothingLeftOpen() {
        EXPECT_FALSE(comm_.Connected());
        EXPECT_FALSE(comm_.IsOpen());
        EXPECT_EQ(test::OpenFdCount(), fdsBefore_);
        EXPECT_EQ(test::ThreadCount(), threadsBefore_);
    }

    PtyPair pty_;
    PlainOwnerQueue queue_;
    SerialLink comm_{queue_, SystemPortRoots()};
    std::vector<std::vector<uint8_t>> bursts_;
    int failures_ = 0;
    int fdsBefore_ = 0;
    int threadsBefore_ = 0;
};

TEST_F(SerialLinkTest, FrameSentArrivesWhole) {
    OpenConfigured();
    const uint8_t frame[] = {0x6E, 0x05, 0x01, 0x2F, 0x5D};
    ASSERT_TRUE(comm_.Send(frame, 5));
    EXPECT_EQ(pty_.Read(5, 2s), std::vector<uint8_t>(frame, frame + 5));
    comm_.Close();
    ExpectNothingLeftOpen();
}

TEST_F(SerialLinkTest, SecondOpenFailsAndFirstConnectionStillSends) {
    OpenConfigured();
    EXPECT_EQ(OpenFailureText(comm_), "Заданный порт уже открыт!");
    EXPECT_TRUE(comm_.Connected());
    const uint8_t byte = 0x42;
    ASSERT_TRUE(comm_.Send(&byte, 1));
    EXPECT_EQ(pty_.Read(1, 2s), std::vector<uint8_t>{0x42});
    comm_.Close();
}

TEST_F(SerialLinkTest, FailedOpensLeaveNothingOpen) {
    test::TempDir dir;
    const std::string regular = dir.Path() + "/file";
    std::ofstream(regular) << "not a port";
    struct Case {
        std::string path;  // empty: the COM number
        int com;
        const char* message;
    };
    const Case cases[] = {
        {dir.Path() + "/missing", 0, "Невозможно открыть порт!"},
        {"", 0, "Невозможно открыть порт!"},    // outside the COM table
        {"", 161, "Невозможно открыть порт!"},  // between the table's ranges
        {"", 257, "Невозможно открыть порт!"},
        {"COM", 0, "Невозможно открыть порт!"},  // no full path: nothing is looked up
        {regular, 0, "Задан не COM-порт"},
        {"/dev/null", 0, "Задан не COM-порт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.empty() ? "COM" + std::to_string(c.com) : c.path);
        if (c.path.empty())
            comm_.SetComPort(c.com);
        else
            comm_.SetDevicePath(c.path);
        EXPECT_EQ(OpenFailureText(comm_), c.message);
        ExpectNothingLeftOpen();
    }
}

TEST_F(SerialLinkTest, PortHeldByAnotherOpenerCannotBeOpened) {
    const int other = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    fdsBefore_ = test::OpenFdCount();
    const OpenResult held = comm_.Open();
    EXPECT_EQ(OpenOutcomeText(held.Outcome), "Невозможно открыть порт!");
    EXPECT_EQ(held.Failure.Kind, DeviceError::InUse);  // the session names the holder then
    ExpectNothingLeftOpen();
    close(other);
}

TEST_F(SerialLinkTest, ClosedDriverRefusesSendAndIgnoresClose) {
    const uint8_t byte = 1;
    EXPECT_FALSE(comm_.Send(&byte, 1));
    comm_.Close();
    comm_.PurgeInput();
    comm_.PurgeOutput();
    ExpectNothingLeftOpen();
}

TEST_F(SerialLinkTest, BurstFromPeerIsOneNotification) {
    OpenConfigured();
    const std::vector<uint8_t> burst = {0x6E, 0xFF, 0x01, 0x2F, 0x63, 0x00, 0x10};
    pty_.Write(burst);
    ASSERT_TRUE(queue_.DrainUntil([&] { return ReceivedBytes() >= burst.size(); }, 2s));
    queue_.DrainUntil([] { return false; }, 20ms);  // nothing further may follow
    ASSERT_EQ(bursts_.size(), 1u);
    EXPECT_EQ(bursts_[0], burst);
    comm_.Close();
}

// A peer that never leaves the line quiet for the gap that ends a burst: its bytes still
// reach the owner in parts a fraction of a second apart, all of them, in order.
TEST_F(SerialLinkTest, EndlessBurstIsHandedOverInParts) {
    // The quiet gap is 50 ms here, not 1 ms, so that a loaded machine's hiccups in the peer's
    // pace do not end the burst; the rest is as the driver opens.
    SerialLinkTestSeam::SetReadTimeouts(comm_, ReadTimeouts{50, 1, 5});
    OpenConfigured();
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> done{false};
    std::thread peer([&] {
        // A byte every 0.9 ms for about a second: about 1100 bytes.
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < 1100; ++i) {
            std::this_thread::sleep_until(start + i * 900us);
            pty_.Write({static_cast<uint8_t>(i)});
            sent = i + 1;
        }
        done = true;
    });
    const bool all = queue_.DrainUntil([&] { return done && ReceivedBytes() >= sent.load(); }, 20s);
    peer.join();
    ASSERT_TRUE(all);
    std::vector<uint8_t> joined;
    std::size_t largest = 0;
    for (const auto& b : bursts_) {
        joined.insert(joined.end(), b.begin(), b.end());
        largest = std::max(largest, b.size());
    }
    std::vector<uint8_t> expected(sent.load());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(joined, expected);
    // Each part is due 100 ms after its first byte: about 110 bytes. 400 bytes, over a third
    // of a second of the peer's output, leaves room for a loaded machine.
    EXPECT_GE(bursts_.size(), 3u);
    EXPECT_LE(largest, 400u);
    comm_.Close();
}

TEST_F(SerialLinkTest, LargeBlocksArriveInOrderBothWays) {
    OpenConfigured();
    std::vector<uint8_t> block(65536);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 256);
    ASSERT_TRUE(comm_.Send(block.data(), 65535));
    const auto sent = pty_.Read(65535, 5s);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), block.begin()) && sent.size() == 65535);

    pty_.Write(block);
    ASSERT_TRUE(queue_.DrainUntil([&] { return ReceivedBytes() >= block.size(); }, 5s));
    std::vector<uint8_t> joined;
    for (const auto& b : bursts_) joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(joined, block);
    comm_.Close();
}

TEST_F(SerialLinkTest, IdleLineDoesNotEndTheReader) {
    // A 20 ms total time-out instead of the 32.8 s one a full read allows (1 ms for each of
    // 32768 bytes, plus 5 ms): many empty reads pass.
    SerialLinkTestSeam::SetReadTimeouts(comm_, ReadTimeouts{1, 0, 20});
    OpenConfigured();
    queue_.DrainUntil([] { return false; }, 150ms);
    pty_.Write({1, 2, 3});
    ASSERT_TRUE(queue_.DrainUntil([&] { return ReceivedBytes() >= 3; }, 2s));
    EXPECT_EQ(failures_, 0);
    comm_.Close();
}

TEST_F(SerialLinkTest, CloseWithWritesPendingIsPromptSilentAndCounted) {
    std::atomic<int> written{0};
    comm_.OnWritten = [&](const uint8_t*, std::size_t) { ++written; };
    OpenConfigured();
    // Nobody reads the master: the kernel buffer fills and the writer waits for POLLOUT.
    std::vector<uint8_t> block(60000, 0x55);
    ASSERT_TRUE(comm_.Send(block.data(), 60000));  // nothing waits: always taken
    // Frames queue behind it until about a second of line time waits, then are refused.
    const uint8_t frame[] = {0x6E, 0xFF, 0x30, 0x00, 0x63};
    int accepted = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (comm_.Send(frame, 5))
            ++accepted;
        else if (accepted > 0)
            break;
    }
    // 19200 bit/s 8N1 carries 1920 bytes a second: 384 frames.
    EXPECT_GT(accepted, 300);
    EXPECT_LE(accepted, 384);
    EXPECT_FALSE(comm_.Send(frame, 5));
    const auto start = std::chrono::steady_clock::now();
    comm_.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    queue_.Drain();
    EXPECT_EQ(failures_, 0);
    EXPECT_EQ(written.load(), 0);  // the block never left whole
    const UnsentBlocks unsent = comm_.TakeUnsent();
    EXPECT_EQ(unsent.Count, static_cast<uint32_t>(accepted + 1));
    EXPECT_EQ(unsent.Partly, 1u);  // the block's start is in the pty, for the peer to read
    EXPECT_EQ(comm_.TakeUnsent().Count, 0u);
    EXPECT_FALSE(comm_.Send(block.data(), 1));
    ExpectNothingLeftOpen();
}

// A block sent while the writer is idle goes out and is reported inside Send, on the sender's
// thread (the writer is not woken); one the port cannot take whole is finished and reported by
// the writer once the peer reads.
TEST_F(SerialLinkTest, IdleWriterLetsTheSenderWrite) {
    std::mutex lock;
    std::vector<std::pair<std::thread::id, std::size_t>> reports;
    comm_.OnWritten = [&](const uint8_t*, std::size_t count) {
        std::lock_guard guard(lock);
        reports.emplace_back(std::this_thread::get_id(), count);
    };
    OpenConfigured();
    const uint8_t frame[] = {0x6E, 0x05, 0x01, 0x2F, 0x5D};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(comm_.Send(frame, 5));
        std::lock_guard guard(lock);
        ASSERT_EQ(reports.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(reports.back().first, std::this_thread::get_id());
        EXPECT_EQ(pty_.Read(5, 2s), std::vector<uint8_t>(frame, frame + 5));
    }
    // More than the pty buffers: its first part is written here, the rest by the writer.
    const std::vector<uint8_t> block(60000, 0x55);
    ASSERT_TRUE(comm_.Send(block.data(), static_cast<uint16_t>(block.size())));
    EXPECT_EQ(pty_.Read(block.size(), 5s), block);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard guard(lock);
        return reports.size() == 4;
    }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(reports.back().second, block.size());
        EXPECT_NE(reports.back().first, std::this_thread::get_id());
    }
    comm_.Close();
    EXPECT_EQ(comm_.TakeUnsent().Count, 0u);
    ExpectNothingLeftOpen();
}

// Every block is reported once, in order, after its bytes went out; a peer that reads slower
// than the sender offers makes the excess fail at Send, never vanish after it.
TEST_F(SerialLinkTest, WrittenBlocksAreReportedInOrderAndMatchTheWire) {
    std::mutex lock;
    std::vector<uint8_t> reported;
    comm_.OnWritten = [&](const uint8_t* bytes, std::size_t count) {
        std::lock_guard guard(lock);
        reported.insert(reported.end(), bytes, bytes + count);
    };
    OpenConfigured();
    std::vector<uint8_t> wire;
    std::atomic<bool> reading{true};
    std::thread peer([&] {
        while (reading) {  // at most 10 bytes each 5 ms: about half the line
            const auto got = pty_.Read(10, 1ms);
            wire.insert(wire.end(), got.begin(), got.end());
            std::this_thread::sleep_for(5ms);
        }
    });
    int accepted = 0;
    int refused = 0;
    // 100 kB, more than the pty itself buffers, in about two seconds.
    for (int i = 0; i < 20000; ++i) {
        const uint8_t frame[] = {0x6E, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0};
        (comm_.Send(frame, 5) ? accepted : refused)++;
        if (i % 50 == 0)
            std::this_thread::sleep_for(5ms);
    }
    comm_.PurgeOutput();
    comm_.Close();
    const UnsentBlocks unsent = comm_.TakeUnsent();
    reading = false;
    peer.join();
    const auto rest = pty_.ReadFor(100ms);
    wire.insert(wire.end(), rest.begin(), rest.end());
    std::lock_guard guard(lock);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(reported.size() / 5 + unsent.Count, static_cast<std::size_t>(accepted));
    // What was reported is what the peer got, but for the unreported start of a block that was
    // being written when the port closed, which is told apart.
    ASSERT_GE(wire.size(), reported.size());
    EXPECT_LT(wire.size() - reported.size(), 5u);
    EXPECT_EQ(unsent.Partly, wire.size() > reported.size() ? 1u : 0u);
    EXPECT_TRUE(std::equal(reported.begin(), reported.end(), wire.begin()));
    ExpectNothingLeftOpen();
}

// A peer that sends faster than the owner thread takes: what waits for the owner stays within
// the receive budget, the rest is counted, and nothing goes unaccounted.
TEST_F(SerialLinkTest, FloodIsBoundedAndCounted) {
    uint64_t dropped = 0;
    comm_.OnReceiveDropped = [&](uint64_t bytes) { dropped += bytes; };
    OpenConfigured();
    constexpr std::size_t Total = 16u << 20;
    std::thread peer([this] {
        std::vector<uint8_t> block(64 * 1024, 0xA5);
        for (std::size_t sent = 0; sent < Total; sent += block.size()) pty_.Write(block);
    });
    peer.join();
    // The reader has taken in the whole flood once the device's input queue is empty; the
    // owner has not drained anything yet.
    ASSERT_TRUE(WaitUntil([this] { return pty_.DeviceInputQueued() == 0; }));
    queue_.Drain();
    // Everything delivered had been waiting at once: within the budget and one read more.
    EXPECT_LE(ReceivedBytes(), ReceiveBudget::DefaultLimit + LinkReader::BufferSize);
    // One byte more carries the count of those dropped since, once it is through.
    pty_.Write({0x5A});
    ASSERT_TRUE(queue_.DrainUntil([&] { return ReceivedBytes() + dropped == Total + 1; }, 5s));
    comm_.Close();
    dropped += comm_.TakeDroppedAtClose();  // none are left untold
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(ReceivedBytes() + dropped, Total + 1);
    EXPECT_EQ(failures_, 0);
}

// Connect applies the scan's rules to what it opens, whatever the name led to: a terminal the
// system declares its console is left untouched, and so is anything but a pty behind a
// virtual port.
TEST(SerialLinkRules, ConnectRefusesWhatTheScanRefuses) {
    test::TempVirtualFolder folder;
    PtyPair console;  // a terminal in cooked mode
    termios cooked{};
    ASSERT_EQ(tcgetattr(console.Master(), &cooked), 0);
    cooked.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(tcsetattr(console.Master(), TCSANOW, &cooked), 0);
    ASSERT_EQ(tcgetattr(console.Master(), &cooked), 0);
    folder.Register(console, 0);
    // The fixture declares that pty the kernel console, as /sys/dev/char and /proc/consoles would.
    struct stat st {};
    ASSERT_EQ(stat(console.SlavePath().c_str(), &st), 0);
    test::TempDir roots;
    const std::string chars = roots.Path() + "/sys/dev/char";
    std::filesystem::create_directories(chars);
    std::filesystem::create_symlink(
        "../../devices/virtual/tty/ttyS0",
        chars + "/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
    std::ofstream(roots.Path() + "/consoles") << "ttyS0                -W- (EC  p a)    4:64\n";
    const PortRoots fixture = PortRootsUnder(roots.Path());

    // /dev/null behind a live-looking virtual link: decided from the node, never opened.
    const std::string nullLink = folder.Folder() + "/ttyV1";
    std::filesystem::create_symlink("/dev/null", nullLink);
    const int held =
        open((folder.Folder() + "/ttyV1.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    struct Case {
        std::string path;  // empty: the COM number
        int com;
        const char* message;
    };
    const Case cases[] = {
        {"", 241, "Невозможно открыть порт!"},
        {console.SlavePath(), 0, "Невозможно открыть порт!"},
        {"", 242, "Невозможно открыть порт!"},
        {nullLink, 0, "Невозможно открыть порт!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.empty() ? "COM" + std::to_string(c.com) : c.path);
        PlainOwnerQueue queue;
        SerialLink comm(queue, fixture);
        if (c.path.empty())
            comm.SetComPort(c.com);
        else
            comm.SetDevicePath(c.path);
        EXPECT_EQ(OpenFailureText(comm), c.message);
        EXPECT_FALSE(comm.IsOpen());
    }
    close(held);
    termios after{};
    ASSERT_EQ(tcgetattr(console.Master(), &after), 0);
    EXPECT_EQ(after.c_lflag, cooked.c_lflag);
    EXPECT_EQ(after.c_cflag, cooked.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&cooked));
}

TEST_F(SerialLinkTest, PeerVanishingIsOneFailure) {
    OpenConfigured();
    pty_.CloseSlave();
    pty_.CloseMaster();
    fdsBefore_ -= 2;  // the test's own two ends
    ASSERT_TRUE(queue_.DrainUntil([&] { return failures_ > 0; }, 2s));
    queue_.DrainUntil([] { return false; }, 50ms);
    EXPECT_EQ(failures_, 1);
    // Sending afterwards makes the writer notice too; still only the reader's one notification
    // and at most one from the writer.
    const uint8_t byte = 0;
    const bool accepted = comm_.Send(&byte, 1);
    queue_.DrainUntil([] { return false; }, 100ms);
    EXPECT_GE(failures_, 1);
    EXPECT_LE(failures_, 2);
    comm_.Close();
    // Refused, or taken and then counted as never sent.
    EXPECT_EQ(comm_.TakeUnsent().Count, accepted ? 1u : 0u);
    ExpectNothingLeftOpen();
}

TEST_F(SerialLinkTest, NotificationsOfAClosedConnectionAreDropped) {
    OpenConfigured();
    pty_.Write({9, 9, 9});
    // The reader has posted; the owner thread closes before it drains.
    ASSERT_TRUE(queue_.WaitUntilQueued(2s));
    comm_.Close();
    queue_.Drain();
    EXPECT_TRUE(bursts_.empty());
}

TEST_F(SerialLinkTest, BaudRateAppliesAtOnceOnlyWhileOpen) {
    comm_.SetBaudRate(19200);
    EXPECT_EQ(comm_.Settings().BaudRate, 19200u);
    ASSERT_TRUE(comm_.Open());
    termios tio{};
    ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    comm_.SetBaudRate(9600);
    ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    // A rate no termios knows is refused by the port; the record keeps it.
    comm_.SetBaudRate(12345);
    EXPECT_EQ(comm_.Settings().BaudRate, 12345u);
    comm_.Close();
}

// The port as its owner had set it (here a terminal's cooked mode at 9600 with 7 data bits and
// even parity) is what it is again once the console closes it.
TEST_F(SerialLinkTest, ClosingGivesThePortBackAsItWasFound) {
    termios own{};
    ASSERT_EQ(tcgetattr(pty_.Master(), &own), 0);
    own.c_iflag = ICRNL | IXON;
    own.c_oflag = OPOST | ONLCR;
    own.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
    own.c_cflag = (own.c_cflag & ~(CSIZE | CSTOPB)) | CS7 | PARENB | CREAD | HUPCL;
    own.c_cc[VMIN] = 1;
    own.c_cc[VTIME] = 3;
    cfsetspeed(&own, B9600);
    ASSERT_EQ(tcsetattr(pty_.Master(), TCSANOW, &own), 0);
    ASSERT_EQ(tcgetattr(pty_.Master(), &own), 0);

    OpenConfigured();
    termios raw{};
    ASSERT_EQ(tcgetattr(pty_.Master(), &raw), 0);
    EXPECT_EQ(cfgetospeed(&raw), B19200);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    comm_.Close();

    termios back{};
    ASSERT_EQ(tcgetattr(pty_.Master(), &back), 0);
    EXPECT_EQ(back.c_iflag, own.c_iflag);
    EXPECT_EQ(back.c_oflag, own.c_oflag);
    EXPECT_EQ(back.c_cflag, own.c_cflag);
    EXPECT_EQ(back.c_lflag, own.c_lflag);
    EXPECT_EQ(cfgetospeed(&back), B9600);
    EXPECT_TRUE(std::equal(std::begin(own.c_cc), std::end(own.c_cc), std::begin(back.c_cc)));
}

TEST_F(SerialLinkTest, RejectedSettingsFailTheOpen) {
    comm_.SetBaudRate(12345);
    EXPECT_EQ(OpenFailureText(comm_), "Неверно заданы параметры порта!");
    ExpectNothingLeftOpen();
}

TEST_F(SerialLinkTest, OpensThroughTheVirtualPortTable) {
    test::TempVirtualFolder folder;
    const int com = folder.Register(pty_, 3);
    SerialLink link(queue_, SystemPortRoots());  // made after the folder, so it sees it
    link.SetComPort(com);
    ASSERT_TRUE(link.Open());
    EXPECT_TRUE(link.Control(LineControl::SetRts));  // a pty has no modem lines: nothing to do
    EXPECT_TRUE(link.Control(LineControl::ClearDtr));
    const uint8_t byte = 7;
    link.Send(&byte, 1);
    EXPECT_EQ(pty_.Read(1, 2s), std::vector<uint8_t>{7});
    link.Close();
}

TEST_F(SerialLinkTest, ReopenAfterCloseWorks) {
    for (int i = 0; i < 20; ++i) {
        OpenConfigured();
        comm_.Close();
    }
    OpenConfigured();
    pty_.Write({5});
    ASSERT_TRUE(queue_.DrainUntil([&] { return ReceivedBytes() == 1; }, 2s));
    comm_.Close();
    ExpectNothingLeftOpen();
}

}  // namespace
}  // namespace dln7w
