#include "platform/DeviceWatch.h"

#include <windows.h>
// After windows.h, which it needs.
#include <dbt.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/OwnerQueue.h"

namespace dln7w {

namespace {

// GUID_DEVINTERFACE_COMPORT: the device interface class every COM port's driver registers.
constexpr GUID ComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

constexpr const wchar_t* WindowClass = L"dln7w-device-watch";
constexpr UINT StopMessage = WM_APP + 1;

DeviceChange ChangeOf(WPARAM event, LPARAM data) {
    DeviceChange change;
    // The message carries its device's description in its integer argument.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (event == DBT_DEVICEARRIVAL)
        change.Kind = DeviceChangeKind::Appeared;
    else if (event == DBT_DEVICEREMOVECOMPLETE)
        change.Kind = DeviceChangeKind::Disappeared;
    else
        return change;  // queries, pending removals and custom events change no port
    if (header == nullptr || header->dbch_size < sizeof(DEV_BROADCAST_HDR))
        return change;
    if (header->dbch_devicetype == DBT_DEVTYP_PORT) {
        change.Subject = DeviceSubject::SerialPort;
    } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
               header->dbch_size >= sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) {
        const auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
        if (IsEqualGUID(iface->dbcc_classguid, ComPortInterface))
            change.Subject = DeviceSubject::SerialPort;
    }
    return change;
}

}  // namespace

// A message-only window on a thread of its own, registered for the COM-port interface's
// arrivals and removals.
// Thread safety: the window and its registration belong to the watch's thread; `pending` is
// shared with the owner thread (Take), `window` is published once under `lock`.
struct DeviceWatch::Announcements {
    Announcements(OwnerQueue& ownerQueue, std::function<void()> onChange)
        : owner(ownerQueue), changed(std::move(onChange)) {}

    OwnerQueue& owner;
    const std::function<void()> changed;
    std::atomic<bool> pending{false};
    std::mutex lock;
    std::condition_variable started;
    bool ready = false;
    HWND window = nullptr;
    std::thread thread;

    void Announce() {
        // One closure on its way at most: the burst behind it is taken with it.
        if (!pending.exchange(true))
            owner.Post(changed);
    }

    void Run();
    void Started(HWND made) {
        std::lock_guard guard(lock);
        window = made;
        ready = true;
        started.notify_all();
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
        // The window keeps its watch in its user data, an integer the size of a pointer.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        auto* self = reinterpret_cast<Announcements*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_DEVICECHANGE && self != nullptr) {
            if (CallsForRescan(ChangeOf(w, l)))
                self->Announce();
            return TRUE;
        }
        if (message == StopMessage) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }
};

void DeviceWatch::Announcements::Run() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &WindowProc;
    type.hInstance = instance;
    type.lpszClassName = WindowClass;
    RegisterClassExW(&type);  // fails harmlessly when an earlier watch registered it
    const HWND made = CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      instance, nullptr);
    if (made == nullptr) {
        Started(nullptr);  // no announcements: the operator's rescan finds new ports
        return;
    }
    SetWindowLongPtrW(made, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = ComPortInterface;
    const HDEVNOTIFY registration =
        RegisterDeviceNotificationW(made, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    Started(made);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (registration != nullptr)
        UnregisterDeviceNotification(registration);
    DestroyWindow(made);
}

DeviceWatch::DeviceWatch(const std::vector<std::string>& /*folders*/,
                         const std::string& /*virtualFolder*/, OwnerQueue& owner,
                         const std::function<void()>& changed)
    : announcements_(std::make_unique<Announcements>(owner, changed)) {
    Announcements& a = *announcements_;
    try {
        a.thread = std::thread([&a] { a.Run(); });
    } catch (const std::system_error&) {
        return;  // no thread: no announcements, the operator's rescan finds new ports
    }
    std::unique_lock guard(a.lock);
    a.started.wait(guard, [&a] { return a.ready; });
}

DeviceWatch::~DeviceWatch() {
    Announcements& a = *announcements_;
    if (!a.thread.joinable())
        return;
    if (a.window != nullptr)
        PostMessageW(a.window, StopMessage, 0, 0);
    a.thread.join();
}

bool DeviceWatch::Take() {
    return announcements_->pending.exchange(false);
}

}  // namespace dln7w
