// The session hears of a COM port arriving as the system tells the device watch's window, and
// reads the port list again after its settling delay, as it does on Linux; while a port is
// open it would wait for the disconnect (the same code on both systems). Wine announces no
// serial devices, so the test sends the window what the system would.

#include <windows.h>
// After windows.h, which it needs.
#include <dbt.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "session/ConsoleSession.h"

using dln7w::ConsoleSession;

class DeviceArrivalTest : public QObject {
    Q_OBJECT

  private slots:
    void anArrivalRescansAfterTheDelay();
};

void DeviceArrivalTest::anArrivalRescansAfterTheDelay() {
    ConsoleSession session(dln7w::SystemPortRoots());
    session.ScanPorts();
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"dln7w-device-watch", nullptr);
    QVERIFY(window != nullptr);
    auto* delay = session.findChild<QTimer*>(QStringLiteral("rescanDelay"));
    QVERIFY(delay != nullptr);
    QVERIFY(!delay->isActive());
    QSignalSpy states(&session, &ConsoleSession::StateChanged);

    // GUID_DEVINTERFACE_COMPORT
    DEV_BROADCAST_DEVICEINTERFACE_W iface{};
    iface.dbcc_size = sizeof iface;
    iface.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    iface.dbcc_classguid = {
        0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&iface));
    QTRY_VERIFY(delay->isActive());
    // The rescan: busy, then done.
    QTRY_COMPARE(states.count(), 2);
    QVERIFY(!delay->isActive());
}

QTEST_MAIN(DeviceArrivalTest)
#include "DeviceArrivalTest.moc"
