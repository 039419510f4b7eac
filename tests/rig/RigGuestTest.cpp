// The console on the kernel's own serial drivers, run inside the rig's guest: the FTDI
// USB-serial adapter (ftdi_sio, /dev/ttyUSB0 = COM33) and a 16550 UART (8250, /dev/ttyS1 =
// COM2), each with a virtual panel on the host end of the line (dln7w-panel --device --echo).
// The guest's ttyS0 is its kernel console. Outside the rig every test skips.

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "comm/SerialLink.h"
#include "discovery/PortScan.h"
#include "discovery/VendorDevices.h"
#include "platform/DeviceDatabase.h"
#include "platform/OwnerQueue.h"
#include "platform/UniqueFd.h"
#include "protocol/CommandFrame.h"
#include "rig/RigSupport.h"
#include "session/ConsoleSession.h"
#include "session/SessionTestSupport.h"
#include "texts/OperatorTexts.h"

using namespace std::chrono_literals;
using dln7w::ConsoleSession;
using dln7w::rig::GuestLine;
using dln7w::rig::PanelFrames;
using dln7w::test::LogRecorder;
using dln7w::test::ReplyPrefix;
using dln7w::test::SentPrefix;

Q_DECLARE_METATYPE(GuestLine)

namespace {

constexpr uint8_t Target = 5;
constexpr auto LoadTestLength = 30s;
// The load test's defaults: a count-down frame a second, a random frame every 3 ms between.
constexpr double ScheduledPerSecond = 1000.0 / 3.0 + 1.0;
// The description the adapter's own sysfs record gives, and one the vendor library gives.
const QString AdapterItem = QStringLiteral("COM33 (QEMU USB SERIAL, /dev/ttyUSB0)");
constexpr char LibraryDescription[] = "FT232R USB UART";

QString Hex(const dln7w::CommandFrame& frame) {
    return QString::fromLatin1(dln7w::FrameToHex(frame));
}

// "6E 05 01 2F 5D " as the panel's machine lines give it: "6E05012F5D".
std::string Compact(const dln7w::CommandFrame& frame) {
    return Hex(frame).remove(QLatin1Char(' ')).toStdString();
}

std::string ReadFirstLine(const std::string& path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

// The selector's items: "COM33 (QEMU USB SERIAL, /dev/ttyUSB0)".
QStringList Texts(const std::vector<dln7w::PortEntry>& ports) {
    QStringList items;
    for (const dln7w::PortEntry& port : ports)
        items << QString::fromStdString(dln7w::PortEntryText(port));
    return items;
}

QStringList ScanItems(const dln7w::VendorDevices* vendor = nullptr) {
    dln7w::PortList list;
    dln7w::ScanOptions options;
    options.Roots = dln7w::SystemPortRoots();
    options.Vendor = vendor;
    return Texts(dln7w::ScanPortList(list, 0, options).Ports);
}

bool Lists(const QStringList& items, int com) {
    const QString prefix = QStringLiteral("COM%1 ").arg(com);
    return std::any_of(items.begin(), items.end(),
                       [&](const QString& item) { return item.startsWith(prefix); });
}

// The link's line watch threads running now.
long WatchThreads() {
    const auto names = dln7w::rig::ThreadNames();
    return std::count(names.begin(), names.end(), std::string("dln7w-lines"));
}

int IndexOf(const QStringList& items, int com) {
    const QString prefix = QStringLiteral("COM%1 ").arg(com);
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].startsWith(prefix))
            return i;
    }
    return -1;
}

}  // namespace

class RigGuestTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bothDriversAreListedAndTheConsoleIsNot();
    void theAdapterIsTheVendors();
    void openSetsTheLine_data() { Lines(); }
    void openSetsTheLine();
    void everyCommandReachesThePanel_data() { Lines(); }
    void everyCommandReachesThePanel();
    void loadTestDeliversTheSchedule_data() { Lines(); }
    void loadTestDeliversTheSchedule();
    void unplugDuringALoadTestAndBack();

  private:
    void Lines();
    bool Connect(const GuestLine& line);

    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<LogRecorder> log_;
};

void RigGuestTest::initTestCase() {
    if (dln7w::rig::GuestLines().empty())
        QSKIP("not in the rig's guest: no panels on its serial lines");
}

void RigGuestTest::init() {
    session_ = std::make_unique<ConsoleSession>(dln7w::SystemPortRoots());
    log_ = std::make_unique<LogRecorder>(*session_);
}

void RigGuestTest::cleanup() {
    log_.reset();
    session_.reset();
}

void RigGuestTest::Lines() {
    QTest::addColumn<GuestLine>("line");
    for (const GuestLine& line : dln7w::rig::GuestLines()) QTest::newRow(line.Name.c_str()) << line;
}

bool RigGuestTest::Connect(const GuestLine& line) {
    session_->SetPortNumber(line.Com);
    return session_->Connect(Target);
}

void RigGuestTest::bothDriversAreListedAndTheConsoleIsNot() {
    // The kernel's console is the guest's ttyS0 (COM1): listed in /proc/consoles, never opened.
    QVERIFY(ReadFirstLine("/proc/consoles").rfind("ttyS0 ", 0) == 0);
    const QStringList items = ScanItems();
    QVERIFY2(items.contains(AdapterItem), qPrintable(items.join(u'|')));
    const int uart = IndexOf(items, 2);
    QVERIFY2(uart >= 0, qPrintable(items.join(u'|')));
    QVERIFY2(items[uart].endsWith(QStringLiteral(", /dev/ttyS1)")), qPrintable(items[uart]));
    QVERIFY(!Lists(items, 1));
    // ttyS2 and ttyS3 are placeholders without a UART.
    QVERIFY(!Lists(items, 3));
    QVERIFY(!Lists(items, 4));

    // COM1 leads to no device, and its node by name is refused before it is opened.
    dln7w::PlainOwnerQueue queue;
    dln7w::SerialLink link(queue, dln7w::SystemPortRoots());
    link.SetComPort(1);
    const dln7w::OpenResult missing = link.Open();
    QCOMPARE(missing.Outcome, dln7w::OpenOutcome::CannotOpen);
    QCOMPARE(missing.Failure.Kind, dln7w::DeviceError::Absent);
    link.SetDevicePath("/dev/ttyS0");
    const dln7w::OpenResult console = link.Open();
    QCOMPARE(console.Outcome, dln7w::OpenOutcome::CannotOpen);
    QCOMPARE(console.Failure.Kind, dln7w::DeviceError::Forbidden);
}

void RigGuestTest::theAdapterIsTheVendors() {
    const auto records = dln7w::ReadDeviceDatabase(dln7w::SystemPortRoots());
    const auto adapter = std::find_if(records.begin(), records.end(),
                                      [](const auto& r) { return r.Node == "ttyUSB0"; });
    QVERIFY(adapter != records.end());
    QCOMPARE(adapter->PortName, std::string("COM33"));
    QCOMPARE(adapter->Bus, dln7w::DeviceBus::Usb);
    QCOMPARE(adapter->VendorId, dln7w::VendorAdapterVendorId);
    QCOMPARE(adapter->ProductId, dln7w::VendorAdapterProductId);
    QCOMPARE(adapter->Interface, std::optional<uint8_t>(0));
    // The serial number the USB device's own record holds; the vendor library names the
    // adapter's first port by it and the letter A.
    const std::string serial = ReadFirstLine("/sys/class/tty/ttyUSB0/device/../../serial");
    QVERIFY(!serial.empty());
    QCOMPARE(adapter->SerialNumber, serial);
    QCOMPARE(dln7w::VendorAdapterSerial(*adapter), std::optional<std::string>(serial + "A"));

    // With the vendor library reporting that adapter, the port keeps the library's words.
    qputenv("DLN7W_FAKE_FTD2XX", QByteArray::fromStdString(serial + "A|" + LibraryDescription));
    const dln7w::VendorDevices vendor(FAKE_FTD2XX_PATH);
    QVERIFY(vendor.Loaded());
    const QStringList items = ScanItems(&vendor);
    qunsetenv("DLN7W_FAKE_FTD2XX");
    QVERIFY2(items.contains(QStringLiteral("COM33 (%1)").arg(QLatin1String(LibraryDescription))),
             qPrintable(items.join(u'|')));
}

void RigGuestTest::openSetsTheLine() {
    QFETCH(GuestLine, line);
    const std::string path = "/dev/" + line.Node;
    if (line.Node.rfind("ttyS", 0) == 0) {
        // The console's own open, nobody else's: the driver's table shows RTS raised, DTR not.
        QVERIFY(Connect(line));
        const QStringList lines =
            QString::fromStdString(dln7w::rig::UartControlLines(std::stoi(line.Node.substr(4))))
                .split(u'|');
        QVERIFY2(lines.contains(QStringLiteral("RTS")), qPrintable(lines.join(u'|')));
        QVERIFY2(!lines.contains(QStringLiteral("DTR")), qPrintable(lines.join(u'|')));
        session_->Disconnect();
    }
    const dln7w::UniqueFd view(dln7w::rig::OpenToLook(path));
    QVERIFY(view.Valid());
    QVERIFY(Connect(line));
    const dln7w::rig::LineLook look = dln7w::rig::LookAtLine(view.Get());
    QCOMPARE(look.Speed, 19200u);
    QCOMPARE(look.DataBits, 8);
    QVERIFY(!look.Parity);
    QVERIFY(!look.TwoStopBits);
    QVERIFY(!look.HardwareFlow);
    QVERIFY(!look.SoftwareFlow);
    QVERIFY(look.Rts);
    QVERIFY(!look.Dtr);
    QVERIFY(look.Exclusive);
    QVERIFY(look.Locked);
    // Both drivers wait for their modem lines: a thread of the link's own waits there (named
    // once it runs).
    QVERIFY(QTest::qWaitFor([] { return WatchThreads() == 1; }, 5000));
    session_->Disconnect();
    const dln7w::rig::LineLook after = dln7w::rig::LookAtLine(view.Get());
    QVERIFY(!after.Exclusive);
    QVERIFY(!after.Locked);
    QCOMPARE(WatchThreads(), 0L);  // the close ended its wait in the driver
}

void RigGuestTest::everyCommandReachesThePanel() {
    QFETCH(GuestLine, line);
    QVERIFY(dln7w::rig::SetPanelsEcho(true));
    PanelFrames panel(line.PanelFile);
    const std::size_t before = panel.WaitQuiet(500ms, 10s).size();
    QVERIFY(Connect(line));
    struct Command {
        uint8_t Code;
        uint16_t Value;
    };
    // Every command of the panel; the new address is the one it has, so the rest still act.
    const Command commands[] = {
        {dln7w::CmdDisplayOff, 0},      {dln7w::CmdDisplayGreen, 123},
        {dln7w::CmdDisplayRed, 45},     {dln7w::CmdSegmentBase + 7, 0},
        {dln7w::CmdShowAddress, 0},     {dln7w::CmdShowEights, 0},
        {dln7w::CmdShowDashes, 0},      {dln7w::CmdShowFirmware, 0},
        {dln7w::CmdSetAddress, Target},
    };
    QString replies;
    QString sent;
    for (const Command& c : commands) {
        const dln7w::CommandFrame frame = dln7w::BuildFrame(Target, c.Code, c.Value);
        session_->SendCommand(c.Code, c.Value);
        const std::size_t want = before + (&c - commands) + 1;
        const auto& frames = panel.WaitFor(want, 10s);
        QCOMPARE(frames.size(), want);
        QCOMPARE(frames.back(), Compact(frame));
        sent += Hex(frame);
    }
    // Each frame logged once it left the port, and each echo logged as it came back (a burst
    // may carry more than one).
    QVERIFY(QTest::qWaitFor(
        [&] {
            replies.clear();
            for (const QString& m : log_->Messages()) {
                if (m.startsWith(ReplyPrefix))
                    replies += m.mid(ReplyPrefix.size());
            }
            return replies.size() >= sent.size();
        },
        10000));
    QCOMPARE(replies, sent);
    QString logged;
    for (const QString& m : log_->Messages()) {
        if (m.startsWith(SentPrefix))
            logged += m.mid(SentPrefix.size());
    }
    QCOMPARE(logged, sent);
}

void RigGuestTest::loadTestDeliversTheSchedule() {
    QFETCH(GuestLine, line);
    // As on a real bus, where no panel answers: the guest's time goes to sending.
    QVERIFY(dln7w::rig::SetPanelsEcho(false));
    PanelFrames panel(line.PanelFile);
    const std::size_t before = panel.WaitQuiet(500ms, 10s).size();
    QVERIFY(Connect(line));
    dln7w::LoadTestSettings settings = session_->CurrentLoadTestSettings();
    settings.Enabled = true;  // its defaults otherwise
    dln7w::rig::StallProbe probe;
    probe.Start();
    const auto start = std::chrono::steady_clock::now();
    session_->ApplyLoadTest(settings);
    QVERIFY(session_->LoadTestRunning());
    QTest::qWait(static_cast<int>(std::chrono::milliseconds(LoadTestLength).count()));
    session_->StopLoadTest();
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
    const dln7w::rig::StallProbe::Stalls stalls = probe.Stop();
    const std::size_t seen = panel.WaitQuiet(1s, 20s).size() - before;

    long logged = 0;
    for (const QString& m : log_->Messages()) logged += m.startsWith(SentPrefix) ? 1 : 0;
    // Ticks due while the machine under the guest did not run it are none of the console's:
    // the schedule counts the time the guest ran.
    const std::chrono::duration<double> lost = stalls.Lost;
    const double share = static_cast<double>(seen) / (ran.count() * ScheduledPerSecond);
    const double ranShare = static_cast<double>(seen) / ((ran - lost).count() * ScheduledPerSecond);
    qInfo(
        "%s: %zu frames in %.1f s, %.2f %% of the schedule; %ld logged as sent; the guest "
        "stood still %.2f s (longest %.0f ms): %.2f %% of the schedule it ran",
        line.Name.c_str(), seen, ran.count(), 100.0 * share, logged, lost.count(),
        static_cast<double>(stalls.Longest.count()) / 1000.0, 100.0 * ranShare);
    QVERIFY2(ranShare >= 0.995, qPrintable(QString::number(100.0 * ranShare)));
    QCOMPARE(static_cast<long>(seen), logged);
}

void RigGuestTest::unplugDuringALoadTestAndBack() {
    const auto lines = dln7w::rig::GuestLines();
    const auto usb =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.Com == 33; });
    if (usb == lines.end())
        QSKIP("no USB adapter in this guest");
    QVERIFY(dln7w::rig::SetPanelsEcho(false));
    QVERIFY(Lists(Texts(session_->ScanPorts().Ports), 33));  // the device watch runs from here
    QStringList shown;  // what the selector shows after the last rescan
    int rescans = 0;
    connect(session_.get(), &ConsoleSession::PortsChanged, this,
            [&](const dln7w::PortChoice& choice) {
                shown = Texts(choice.Ports);
                ++rescans;
            });
    QVERIFY(Connect(*usb));
    dln7w::LoadTestSettings settings = session_->CurrentLoadTestSettings();
    settings.Enabled = true;
    session_->ApplyLoadTest(settings);
    QTest::qWait(3000);

    dln7w::rig::RequestFromHost("unplug");
    const QString lost = QStringLiteral("Потеряна связь с COM33");
    QVERIFY(QTest::qWaitFor([&] { return log_->Messages().contains(lost); }, 20000));
    QVERIFY(!session_->Connected());
    QVERIFY(!session_->LoadTestRunning());
    // Gone from the list once its node went, after the rescan delay.
    QVERIFY(QTest::qWaitFor([&] { return rescans > 0 && !Lists(shown, 33); }, 20000));
    const QStringList messages = log_->Messages();
    QCOMPARE(messages.count(lost), 1);
    for (qsizetype i = messages.indexOf(lost) + 1; i < messages.size(); ++i)
        QVERIFY2(!messages[i].startsWith(SentPrefix), qPrintable(messages[i]));

    dln7w::rig::RequestFromHost("replug");
    QVERIFY(QTest::qWaitFor([&] { return Lists(shown, 33); }, 30000));
    session_->SelectPort(IndexOf(shown, 33));
    QCOMPARE(session_->PortNumber(), 33);
    QVERIFY(session_->Connect(Target));
    PanelFrames panel(usb->PanelFile);
    const std::size_t before = panel.WaitQuiet(500ms, 10s).size();
    session_->SendCommand(dln7w::CmdDisplayGreen, 7);
    const auto& frames = panel.WaitFor(before + 1, 10s);
    QCOMPARE(frames.size(), before + 1);
    QCOMPARE(frames.back(), Compact(dln7w::BuildFrame(Target, dln7w::CmdDisplayGreen, 7)));
}

QTEST_GUILESS_MAIN(RigGuestTest)
#include "RigGuestTest.moc"
