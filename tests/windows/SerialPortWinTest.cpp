// The serial driver on a real COM port whose far end echoes every byte: the port named by
// DLN7W_TEST_COM ("COM7"). Under Wine that port is a pseudo-terminal made by
// scripts/wine-sandbox.sh --pty, with packaging/windows/smoke/pty-echo.py on its master.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "comm/SerialLink.h"
#include "platform/Overlapped_win.h"
#include "platform/OwnerQueue.h"
#include "platform/SerialPort.h"
#include "platform/WakeEvent.h"

namespace dln7w {
namespace {

using namespace std::chrono_literals;

std::string TestPort() {
    const char* port = std::getenv("DLN7W_TEST_COM");
    return port != nullptr ? port : "";
}

// Wine's ntdll exports wine_get_version; Windows' does not.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

SerialPort OpenTestPort(DeviceFailure& failure) {
    const std::string path =
        *DevicePathForCom(*ComNumberFromPortName(TestPort()), SystemPortRoots());
    return SerialPort::Open(path, NodeKind::TableNode, SystemPortRoots(), failure);
}

#define REQUIRE_TEST_PORT()                                                      \
    do {                                                                         \
        if (TestPort().empty())                                                  \
            GTEST_SKIP() << "DLN7W_TEST_COM names no port with an echoing peer"; \
    } while (false)

TEST(SerialPortWin, OpenSetsLinesAndIsExclusive) {
    REQUIRE_TEST_PORT();
    DeviceFailure failure;
    SerialPort port = OpenTestPort(failure);
    ASSERT_TRUE(port.IsOpen()) << "error " << failure.SystemCode;

    LineSettings s;
    s.BaudRate = 19200;
    EXPECT_EQ(port.ApplySettings(s).Kind, DeviceError::None);
    LineSettings back;
    ASSERT_TRUE(port.ReadSettings(back));
    EXPECT_EQ(back.BaudRate, 19200u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, Parity::None);
    // A port without modem lines switches nothing and reports no failure.
    EXPECT_TRUE(port.Control(LineControl::SetDtr));
    EXPECT_TRUE(port.Control(LineControl::ClearRts));
    if (!port.HasModemLines()) {
        EXPECT_TRUE(port.ModemStatus().Empty());
    }
    port.Purge(PurgeTarget::Both);

    // Held by us: a second opener is told the port is in use. Wine lets a second open of a
    // COM port through (it does not enforce the no-sharing open on devices); Windows refuses.
    DeviceFailure second;
    const SerialPort other = OpenTestPort(second);
    if (!UnderWine()) {
        EXPECT_FALSE(other.IsOpen());
        EXPECT_EQ(second.Kind, DeviceError::InUse);
    }

    // Not a COM port at all: never opened.
    DeviceFailure file;
    EXPECT_FALSE(
        SerialPort::Open("C:\\windows\\win.ini", NodeKind::TableNode, SystemPortRoots(), file)
            .IsOpen());
    EXPECT_EQ(file.Kind, DeviceError::Forbidden);
}

TEST(SerialPortWin, WriteThenReadTheEcho) {
    REQUIRE_TEST_PORT();
    DeviceFailure failure;
    SerialPort port = OpenTestPort(failure);
    ASSERT_TRUE(port.IsOpen()) << "error " << failure.SystemCode;
    ASSERT_EQ(port.ApplySettings(LineSettings{}).Kind, DeviceError::None);
    const std::vector<uint8_t> sent{0x6E, 0x00, 0xFF, 0x11, 0x13, 0x0D, 0x0A, 0x7F};
    std::size_t written = 0;
    ASSERT_EQ(port.WriteSome(sent.data(), sent.size(), written), IoResult::Done);
    while (written < sent.size()) {
        ASSERT_EQ(port.WaitWritable(WakeEvent(), 5000), IoResult::Done);
        std::size_t more = 0;
        ASSERT_EQ(port.WriteSome(sent.data() + written, sent.size() - written, more),
                  IoResult::Done);
        written += more;
    }
    WakeEvent close;
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (got.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
        uint8_t buffer[64];
        std::size_t n = 0;
        ASSERT_EQ(port.Read(buffer, sizeof buffer, ReadTimeouts{1, 0, 200}, close, n),
                  IoResult::Done);
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, sent);
}

TEST(SerialPortWin, CloseEventEndsAnIdleRead) {
    REQUIRE_TEST_PORT();
    DeviceFailure failure;
    SerialPort port = OpenTestPort(failure);
    ASSERT_TRUE(port.IsOpen()) << "error " << failure.SystemCode;
    WakeEvent close;
    std::thread closer([&close] {
        std::this_thread::sleep_for(300ms);
        close.Signal();
    });
    uint8_t buffer[16];
    std::size_t n = 0;
    // No time limit while no byte comes: only the close event can end this read.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, ReadTimeouts{}, close, n), IoResult::Closed);
    closer.join();
}

TEST(SerialPortWin, LinkSendsAndReceives) {
    REQUIRE_TEST_PORT();
    PlainOwnerQueue queue;
    SerialLink link(queue, SystemPortRoots());
    std::vector<uint8_t> received;
    int failures = 0;
    link.OnReceiveData = [&](const uint8_t* bytes, uint16_t count) {
        received.insert(received.end(), bytes, bytes + count);
    };
    link.OnLinkError = [&](SerialLink&) { ++failures; };
    link.SetComPort(*ComNumberFromPortName(TestPort()));
    link.SetBaudRate(19200);
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Connected());
    std::vector<uint8_t> frames;
    for (int i = 0; i < 200; ++i) {
        const uint8_t frame[5] = {0x6E, static_cast<uint8_t>(i), 0x01, 0x02,
                                  static_cast<uint8_t>(0x6E + i + 3)};
        ASSERT_TRUE(link.Send(frame, sizeof frame));
        frames.insert(frames.end(), frame, frame + sizeof frame);
    }
    EXPECT_TRUE(queue.DrainUntil([&] { return received.size() >= frames.size(); }, 20s));
    EXPECT_EQ(received, frames);
    EXPECT_EQ(failures, 0);
    link.Close();
    EXPECT_FALSE(link.Connected());
    queue.Drain();
}

BOOL WINAPI CancelNothing(HANDLE /*file*/, LPOVERLAPPED /*op*/) {
    return TRUE;
}

// A driver that never completes a cancel: the reader cancels its pending read at the end of
// each slice of its wait, gives up on it within the bound, and the link is told it failed;
// the close does not hang on it, and the read given up stays alive until the port's close
// ends it, then it is freed.
TEST(SerialPortWin, ADriverThatNeverCompletesACancelFailsTheLinkAndTheCloseEnds) {
    REQUIRE_TEST_PORT();
    PlainOwnerQueue queue;
    SerialLink link(queue, SystemPortRoots());
    int failures = 0;
    link.OnLinkError = [&](SerialLink&) { ++failures; };
    link.SetComPort(*ComNumberFromPortName(TestPort()));
    link.SetBaudRate(19200);
    const std::size_t keptBefore = AbandonedOperations::Sweep();
    ASSERT_TRUE(link.Open());
    SetCancelCallForTests(&CancelNothing);
    EXPECT_TRUE(queue.DrainUntil([&] { return failures > 0; }, 20s));
    EXPECT_EQ(AbandonedOperations::Sweep(), keptBefore + 1);
    link.Close();
    SetCancelCallForTests(nullptr);
    EXPECT_FALSE(link.Connected());
    queue.Drain();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (AbandonedOperations::Sweep() > keptBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(AbandonedOperations::Sweep(), keptBefore);
    EXPECT_EQ(AbandonedOperations::Leaked(), 0u);
    // The port opens again afterwards, with a working driver.
    ASSERT_TRUE(link.Open());
    link.Close();
    queue.Drain();
}

// The reader's usual wait: a read already pending when the bytes come.
TEST(SerialPortWin, ReadPendingBeforeTheBytesCome) {
    REQUIRE_TEST_PORT();
    DeviceFailure failure;
    SerialPort port = OpenTestPort(failure);
    ASSERT_TRUE(port.IsOpen()) << "error " << failure.SystemCode;
    ASSERT_EQ(port.ApplySettings(LineSettings{}).Kind, DeviceError::None);
    WakeEvent close;
    std::vector<uint8_t> got;
    IoResult result = IoResult::Failed;
    std::thread reader([&] {
        std::vector<uint8_t> buffer(32768);
        std::size_t n = 0;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (got.size() < 5 && std::chrono::steady_clock::now() < deadline) {
            result = port.Read(buffer.data(), buffer.size(), ReadTimeouts{1, 1, 5}, close, n);
            if (result != IoResult::Done)
                break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        }
    });
    std::this_thread::sleep_for(300ms);
    const uint8_t frame[5] = {0x6E, 1, 2, 3, 4};
    std::size_t written = 0;
    EXPECT_EQ(port.WriteSome(frame, sizeof frame, written), IoResult::Done);
    reader.join();
    EXPECT_EQ(result, IoResult::Done);
    EXPECT_EQ(got, std::vector<uint8_t>(frame, frame + sizeof frame));
}

// The driver's write time-out is in force from the open, before any read: a write into a peer
// that takes nothing more ends after a millisecond a byte, and counts only what it wrote.
TEST(SerialPortWin, WriteIntoAStalledPeerEndsShort) {
    REQUIRE_TEST_PORT();
    DeviceFailure failure;
    SerialPort port = OpenTestPort(failure);
    ASSERT_TRUE(port.IsOpen()) << "error " << failure.SystemCode;
    ASSERT_EQ(port.ApplySettings(LineSettings{}).Kind, DeviceError::None);
    // Nothing here reads: the echo fills this side's input, then stops taking this side's
    // output, and the writes back up.
    const std::vector<uint8_t> block(4096, 0x55);
    const WakeEvent close;
    std::size_t total = 0;
    std::size_t shortBy = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (shortBy == 0 && std::chrono::steady_clock::now() < deadline) {
        std::size_t n = 0;
        ASSERT_EQ(port.WriteSome(block.data(), block.size(), n), IoResult::Done);
        total += n;
        if (n > 0 && n < block.size())
            shortBy = block.size() - n;
        // A write under way: its end comes within 4096 ms of its start when the time-out holds.
        if (n == 0) {
            ASSERT_EQ(port.WaitWritable(close, 10000), IoResult::Done);
        }
    }
    EXPECT_GT(shortBy, 0u) << total << " bytes written, and no write ended short";
    // The echo gives everything back once this side reads again: leave the line empty.
    port.CancelWrite();
    std::vector<uint8_t> buffer(65536);
    std::size_t n = 0;
    do {
        ASSERT_EQ(port.Read(buffer.data(), buffer.size(), ReadTimeouts{1, 0, 500}, close, n),
                  IoResult::Done);
    } while (n > 0);
}

// A peer that never pauses for the quiet gap: each read still hands its bytes over about
// 100 ms after the first, whatever follows. The echo sends back a byte each millisecond.
TEST(SerialPortWin, EndlessBurstIsHandedOverInParts) {
    REQUIRE_TEST_PORT();
    DeviceFailure failure;
    SerialPort port = OpenTestPort(failure);
    ASSERT_TRUE(port.IsOpen()) << "error " << failure.SystemCode;
    ASSERT_EQ(port.ApplySettings(LineSettings{}).Kind, DeviceError::None);
    constexpr std::size_t Total = 1000;
    const WakeEvent close;
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < Total; ++i) {
            std::this_thread::sleep_until(start + i * 1ms);
            const auto byte = static_cast<uint8_t>(i);
            std::size_t n = 0;
            while (port.WriteSome(&byte, 1, n) == IoResult::Done && n == 0)
                port.WaitWritable(close, 1000);
        }
    });
    std::vector<uint8_t> got;
    std::size_t reads = 0;
    std::size_t largest = 0;
    std::vector<uint8_t> buffer(32768);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (got.size() < Total && std::chrono::steady_clock::now() < deadline) {
        std::size_t n = 0;
        // A quiet gap of 50 ms, so that the machine's hiccups in the pace do not end a read.
        if (port.Read(buffer.data(), buffer.size(), ReadTimeouts{50, 1, 5}, close, n) !=
            IoResult::Done)
            break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        reads += n > 0 ? 1 : 0;
        largest = std::max(largest, n);
    }
    writer.join();
    std::vector<uint8_t> expected(Total);
    for (std::size_t i = 0; i < Total; ++i) expected[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(got, expected);
    // About 100 bytes a read; 400 leaves room for a loaded machine.
    EXPECT_GE(reads, 3u);
    EXPECT_LE(largest, 400u);
}

}  // namespace
}  // namespace dln7w
