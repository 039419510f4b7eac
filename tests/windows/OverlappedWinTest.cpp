// A cancel the driver never completes, shown on a named pipe: a pending read on the pipe's
// server end, and a cancel call that asks nothing of the system, as such a driver amounts to.
// The wait for the cancel ends within its bound, and the operation given up stays alive: the
// system still writes into its buffer when bytes come, and it is freed only after that.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/Overlapped_win.h"

namespace dln7w {
namespace {

using namespace std::chrono_literals;

BOOL WINAPI CancelNothing(HANDLE /*file*/, LPOVERLAPPED /*op*/) {
    return TRUE;
}

// Both ends of a pipe of this process's own name; the server end overlapped.
struct Pipe {
    Pipe() {
        const std::wstring name =
            L"\\\\.\\pipe\\dln7w-overlapped-" + std::to_wstring(GetCurrentProcessId());
        server.Reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                      PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
        client.Reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    }
    UniqueHandle server;
    UniqueHandle client;
};

// A read of 16 bytes under way on the server end.
std::unique_ptr<Overlapped> PendingRead(const Pipe& pipe) {
    auto io = std::make_unique<Overlapped>();
    io->buffer.resize(16);
    const BOOL done = ReadFile(pipe.server.Get(), io->buffer.data(), 16, nullptr, &io->op);
    EXPECT_FALSE(done);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    return io;
}

class CancelTest : public ::testing::Test {
  protected:
    void TearDown() override { SetCancelCallForTests(nullptr); }
};

TEST_F(CancelTest, ACancelTheSystemCompletesEndsTheOperation) {
    Pipe pipe;
    ASSERT_TRUE(pipe.server.Valid() && pipe.client.Valid());
    auto io = PendingRead(pipe);
    EXPECT_TRUE(CancelAndWait(pipe.server.Get(), *io));
    EXPECT_TRUE(io->Ended());
}

TEST_F(CancelTest, ACancelNeverCompletedIsGivenUpAndTheOperationKeptAlive) {
    Pipe pipe;
    ASSERT_TRUE(pipe.server.Valid() && pipe.client.Valid());
    const std::size_t keptBefore = AbandonedOperations::Sweep();
    auto io = PendingRead(pipe);
    SetCancelCallForTests(&CancelNothing);
    // Bounded: the wait gives up after its time, however long the driver keeps the operation.
    EXPECT_FALSE(CancelAndWait(pipe.server.Get(), *io, 50));
    EXPECT_FALSE(io->Ended());
    const uint8_t* buffer = io->buffer.data();
    const HANDLE done = io->done.Get();
    AbandonedOperations::Keep(std::move(io));
    EXPECT_EQ(AbandonedOperations::Sweep(), keptBefore + 1);

    // The "driver" completes it late: the bytes land in the buffer that was kept.
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(pipe.client.Get(), "late", 4, &wrote, nullptr));
    ASSERT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(std::memcmp(buffer, "late", 4), 0);
    // Ended now, so the next sweep frees it.
    EXPECT_EQ(AbandonedOperations::Sweep(), keptBefore);
    EXPECT_EQ(AbandonedOperations::Leaked(), 0u);
}

TEST_F(CancelTest, AnOperationTheHandlesCloseEndsIsFreedAfterIt) {
    const std::size_t keptBefore = AbandonedOperations::Sweep();
    {
        Pipe pipe;
        ASSERT_TRUE(pipe.server.Valid() && pipe.client.Valid());
        auto io = PendingRead(pipe);
        SetCancelCallForTests(&CancelNothing);
        EXPECT_FALSE(CancelAndWait(pipe.server.Get(), *io, 20));
        AbandonedOperations::Keep(std::move(io));
    }
    // The pipe's handles are closed: the system ends what was under way on them.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (AbandonedOperations::Sweep() > keptBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(AbandonedOperations::Sweep(), keptBefore);
}

}  // namespace
}  // namespace dln7w
