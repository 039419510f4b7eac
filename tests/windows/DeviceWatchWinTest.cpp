// The device watch's window hears what the system tells a window registered for the COM-port
// interface: the test sends it those messages itself, since Wine announces no serial devices
// (its COM ports are links, not devices that arrive). Each burst of arrivals and removals posts
// one closure to the owner queue; other devices and other messages post nothing.

#include <windows.h>
// After windows.h, which it needs.
#include <dbt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DeviceWatch.h"
#include "platform/OwnerQueue.h"

namespace dln7w {
namespace {

constexpr GUID ComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr GUID HidInterface = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

class DeviceWatchWin : public ::testing::Test {
  protected:
    DeviceWatchWin() : watch_({}, {}, queue_, [this] { ++posted_; }) {}

    void SetUp() override {
        window_ = FindWindowExW(HWND_MESSAGE, nullptr, L"dln7w-device-watch", nullptr);
        ASSERT_NE(window_, nullptr) << "the watch made no message-only window";
    }

    // What the system sends for a device of `type` (an interface of `guid`).
    void Tell(WPARAM event, DWORD type, const GUID& guid) const {
        DEV_BROADCAST_DEVICEINTERFACE_W iface{};
        iface.dbcc_size = sizeof iface;
        iface.dbcc_devicetype = type;
        iface.dbcc_classguid = guid;
        SendMessageW(window_, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&iface));
    }

    // Closures the watch posted, run now.
    int Posted() {
        queue_.Drain();
        return std::exchange(posted_, 0);
    }

    PlainOwnerQueue queue_;
    int posted_ = 0;
    DeviceWatch watch_;
    HWND window_ = nullptr;
};

TEST_F(DeviceWatchWin, NoDescriptorToWatch) {
    EXPECT_EQ(watch_.Fd(), -1);
    EXPECT_FALSE(watch_.Take());
    EXPECT_EQ(Posted(), 0);
}

TEST_F(DeviceWatchWin, ComPortsComingAndGoingPostOncePerBurst) {
    struct Case {
        const char* name;
        WPARAM event;
        DWORD type;
        GUID guid;
        bool rescan;
    };
    const Case cases[] = {
        {"an adapter's COM port arrives", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE,
         ComPortInterface, true},
        {"its removal completes", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE,
         ComPortInterface, true},
        {"a legacy port arrives", DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, GUID{}, true},
        {"a removal only asked about", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVICEINTERFACE,
         ComPortInterface, false},
        {"a removal still pending", DBT_DEVICEREMOVEPENDING, DBT_DEVTYP_DEVICEINTERFACE,
         ComPortInterface, false},
        {"some other device arrives", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, HidInterface,
         false},
        {"a volume arrives", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, GUID{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tell(c.event, c.type, c.guid);
        EXPECT_EQ(Posted(), c.rescan ? 1 : 0);
        EXPECT_EQ(watch_.Take(), c.rescan);
        EXPECT_FALSE(watch_.Take());
    }
    // A hub's worth of ports at once: one closure until the owner takes them.
    for (int i = 0; i < 4; ++i)
        Tell(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, ComPortInterface);
    EXPECT_EQ(Posted(), 1);
    EXPECT_TRUE(watch_.Take());
    Tell(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, ComPortInterface);
    EXPECT_EQ(Posted(), 1);
}

TEST_F(DeviceWatchWin, MessagesWithoutADeviceChangeNoPort) {
    SendMessageW(window_, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    SendMessageW(window_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(Posted(), 0);
    EXPECT_FALSE(watch_.Take());
}

}  // namespace
}  // namespace dln7w
