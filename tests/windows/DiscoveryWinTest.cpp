// The port list from the system's device database and the vendor library, on serial devices
// registered for the test. Runs only in the Wine sandbox, whose throw-away prefix holds them:
// a real machine's database is left alone.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "discovery/SerialHelpers.h"
#include "discovery/VendorDevices.h"

namespace dln7w {

inline bool operator==(const PortInfo& a, const PortInfo& b) {
    return a.Name == b.Name && a.Description == b.Description;
}
inline void PrintTo(const PortInfo& i, std::ostream* os) {
    *os << "{" << i.Name << ", " << i.Description << "}";
}

namespace {

// Texts left empty are not set.
struct PortDevice {
    const wchar_t* InstanceId;
    const wchar_t* Description;
    const wchar_t* FriendlyName;
    const wchar_t* PortName;
};

void SetText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property, const wchar_t* text) {
    if (*text == L'\0')
        return;
    const auto bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(set, &device, property,
                                                  reinterpret_cast<const BYTE*>(text), bytes));
}

// Devices of the "Ports" class, present in the database while the object lives.
class RegisteredPorts {
  public:
    RegisteredPorts() {
        DWORD count = 0;
        if (SetupDiClassGuidsFromNameW(L"Ports", &class_, 1, &count) && count == 1)
            set_ = SetupDiCreateDeviceInfoList(&class_, nullptr);
    }
    ~RegisteredPorts() {
        for (SP_DEVINFO_DATA& device : devices_) SetupDiRemoveDevice(set_, &device);
        SetupDiDestroyDeviceInfoList(set_);
    }
    RegisteredPorts(const RegisteredPorts&) = delete;
    RegisteredPorts& operator=(const RegisteredPorts&) = delete;

    void Add(const PortDevice& port) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        ASSERT_NE(set_, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(
            SetupDiCreateDeviceInfoW(set_, port.InstanceId, &class_, nullptr, nullptr, 0, &device));
        ASSERT_TRUE(SetupDiRegisterDeviceInfo(set_, &device, 0, nullptr, nullptr, nullptr));
        devices_.push_back(device);
        SetText(set_, device, SPDRP_DEVICEDESC, port.Description);
        SetText(set_, device, SPDRP_FRIENDLYNAME, port.FriendlyName);
        const HKEY key = SetupDiCreateDevRegKeyW(set_, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV,
                                                 nullptr, nullptr);
        ASSERT_NE(key, INVALID_HANDLE_VALUE);
        const auto bytes = static_cast<DWORD>((wcslen(port.PortName) + 1) * sizeof(wchar_t));
        RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.PortName),
                       bytes);
        RegCloseKey(key);
    }

  private:
    GUID class_{};
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    std::vector<SP_DEVINFO_DATA> devices_;
};

class DatabasePorts : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* sandbox = std::getenv("DLN7W_SANDBOX");
        if (sandbox == nullptr || std::string(sandbox) != "1")
            GTEST_SKIP() << "registers devices: only in the Wine sandbox";
        baseVisits_ = Visits();
        ports_ = std::make_unique<RegisteredPorts>();
        for (const PortDevice& port : Devices) ASSERT_NO_FATAL_FAILURE(ports_->Add(port));
    }
    void TearDown() override {
        ports_.reset();
        _putenv_s("DLN7W_FAKE_FTD2XX", "");
    }

    static int Visits() {
        int visits = 0;
        PortInfoList list;
        EnumerateSerialDevices(nullptr, SystemPortRoots(), true, list, [&] { ++visits; });
        return visits;
    }

    static constexpr PortDevice Devices[] = {
        {L"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", L"USB Serial Port",
         L"USB Serial Port (COM5)", L"COM5"},
        {L"ACPI\\PNP0501\\1", L"Communications Port", L"", L"COM06"},
        {L"USB\\VID_1A86&PID_7523\\5&2A4E2B1B&0&2", L"", L"USB-SERIAL CH340 (COM8)", L"COM8"},
        {L"ROOT\\PORTS\\0001", L"Printer Port", L"", L"LPT1"},
    };
    int baseVisits_ = 0;
    std::unique_ptr<RegisteredPorts> ports_;
};

TEST_F(DatabasePorts, DescriptionPropertyAndComNameRule) {
    PortInfoList list;
    EnumerateSerialDevices(nullptr, SystemPortRoots(), true, list);
    // The description, not the friendly name that repeats the port; COM06 is kept by the
    // database's COM-name rule (the port scan will not take it for COM6); the device without
    // a description is left out, and so is the printer port.
    const PortInfoList expected{{"COM5", "USB Serial Port"}, {"COM06", "Communications Port"}};
    EXPECT_EQ(list, expected);
}

TEST_F(DatabasePorts, WindowBreathesOncePerDeviceFound) {
    // The ones left out included: each was read from the database.
    EXPECT_EQ(Visits(), baseVisits_ + 4);
}

TEST_F(DatabasePorts, VendorAdapterMatchedAndItsTextsInTheAnsiCodePage) {
    const UINT acp = GetACP();
    if (acp < 1250 || acp > 1254)
        GTEST_SKIP() << "ANSI code page " << acp;
    // « ° » have these bytes in each of code pages 1250 to 1254.
    _putenv_s("DLN7W_FAKE_FTD2XX", "A50285BI|FT232R USB UART;FT999|Adapter \xAB\xB0\xBB");
    const VendorDevices vendor("fake_ftd2xx.dll");
    ASSERT_TRUE(vendor.Loaded());
    PortInfoList list;
    EnumerateSerialDevices(&vendor, SystemPortRoots(), true, list);
    const PortInfoList expected{
        {"COM5", "FT232R USB UART"}, {"FT999", "Adapter «°»"}, {"COM06", "Communications Port"}};
    EXPECT_EQ(list, expected);
}

}  // namespace
}  // namespace dln7w
