// A whole site rehearsed on the virtual panel: three factory-fresh panels at 00 brought onto a
// live bus one at a time, each given its address from the site plan and checked, all of it
// landing on one sheet of the bus. What reached the bus is read off the panel's own FRAME and
// ADDRESS lines.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "PanelProcess.h"
#include "commissioning/Commissioning.h"
#include "commissioning/CsvText.h"
#include "e2e/PanelRun.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleSession.h"
#include "support/IsolatedPorts.h"
#include "support/Pty.h"

namespace dln7w {

using test::LineFields;
using test::PanelRun;

namespace {

const QByteArray Plan =
    "Позиция;Серийный номер;Адрес;Прошивка\r\n"
    "Платформа 1;D7-0415;1;1.0\r\n"
    "\"Платформа 2, север\";D7-0416;2;1.0\r\n"
    "Касса;D7-0420;3;1.0\r\n";

}  // namespace

class SiteRehearsalTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void threeNewPanelsAddressedByPlanCheckedOnOneSheet();

  private:
    // Waits until the panel has told `count` lines that start with `prefix`.
    bool PanelTold(const std::string& prefix, std::size_t count);
    void AddressNext(std::size_t row);
    void CheckPanel(uint8_t address, std::size_t index);

    std::unique_ptr<test::TempVirtualFolder> folder_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PanelRun> panel_;
    std::unique_ptr<ConsoleSession> session_;
    std::size_t frames_ = 0;  // FRAME lines the panel told so far
};

void SiteRehearsalTest::init() {
    folder_ = std::make_unique<test::TempVirtualFolder>();
    dir_ = std::make_unique<QTemporaryDir>();
    // One panel on the bus at first: the first one of the site, fresh from the factory.
    panel_ = std::make_unique<PanelRun>(std::vector<std::string>{"--commands"}, true);
    QVERIFY(!panel_->PortLine().empty());
    SessionSetup setup;
    setup.ReportFolder = QDir(dir_->path()).filePath(QStringLiteral("reports")).toStdString();
    setup.SettingsFolder = QDir(dir_->path()).filePath(QStringLiteral("config")).toStdString();
    session_ = std::make_unique<ConsoleSession>(test::IsolatedPortRoots(), setup);
    session_->SetPortNumber(241);
    frames_ = 0;
}

void SiteRehearsalTest::cleanup() {
    session_.reset();
    panel_.reset();
    dir_.reset();
    folder_.reset();
}

bool SiteRehearsalTest::PanelTold(const std::string& prefix, std::size_t count) {
    return QTest::qWaitFor([&] { return panel_->Lines(prefix).size() >= count; }, 10000);
}

void SiteRehearsalTest::AddressNext(std::size_t row) {
    AddressAssistant& assistant = session_->CommissioningJobs().Addresses();
    const BusSheet& sheet = session_->CommissioningJobs().Work().Sheet();
    QCOMPARE(assistant.PlannedPanel(), std::optional<std::size_t>(row));
    // Its serial number scanned; the address is the plan's.
    QCOMPARE(assistant.Submit(sheet.Panels[row].Serial, QString()), QString());
    QCOMPARE(assistant.CurrentStage(), AddressAssistant::Stage::ConfirmOnePanel);
    assistant.Answer(true);  // one new panel on the bus
    QVERIFY(PanelTold("ADDRESS ", row + 1));
    // The new panel, and only it, took the plan's address from 00.
    auto moved = LineFields(panel_->Lines("ADDRESS ").back());
    QCOMPARE(moved["index"], std::to_string(row));
    QCOMPARE(moved["previous"], std::string("0"));
    QCOMPARE(moved["address"], std::to_string(row + 1));
    frames_ += 2;
    QVERIFY(PanelTold("FRAME ", frames_));
    const auto lines = panel_->Lines("FRAME ");
    auto told = LineFields(lines[frames_ - 2]);
    QCOMPARE(told["addr"], std::string("0"));
    QCOMPARE(told["code"], std::to_string(CmdSetAddress));
    QCOMPARE(told["panels"], std::to_string(row));
    auto shown = LineFields(lines[frames_ - 1]);
    QCOMPARE(shown["code"], std::to_string(CmdShowAddress));
    QCOMPARE(shown["panels"], std::to_string(row));
    assistant.Answer(true);  // it shows its new address
    QCOMPARE(sheet.Panels[row].Addressed, Addressing::Confirmed);
}

void SiteRehearsalTest::CheckPanel(uint8_t address, std::size_t index) {
    PanelCheck& check = session_->CommissioningJobs().Check();
    QCOMPARE(check.SuggestedAddress(), address);
    QCOMPARE(check.Start(address), QString());
    // The plan's version is the one the last step draws.
    QCOMPARE(check.ExpectedFirmware(), QStringLiteral("1.0"));
    while (check.CurrentStage() == PanelCheck::Stage::Step) {
        // The operator judges once the step's frames reached the panel, all to it alone.
        const std::size_t sent = check.CurrentStep().Commands.size();
        QVERIFY(PanelTold("FRAME ", frames_ + sent));
        const auto lines = panel_->Lines("FRAME ");
        for (std::size_t i = frames_; i < frames_ + sent; ++i) {
            auto f = LineFields(lines[i]);
            QCOMPARE(f["addr"], std::to_string(address));
            QCOMPARE(f["panels"], std::to_string(index));
        }
        frames_ += sent;
        check.Judge(PanelCheck::Verdict::AsShown);
    }
    QVERIFY(check.LastReport().Complete);
}

void SiteRehearsalTest::threeNewPanelsAddressedByPlanCheckedOnOneSheet() {
    QVERIFY(session_->Connect(BroadcastAddress));
    Commissioning& jobs = session_->CommissioningJobs();
    jobs.Work().SetSite(QStringLiteral("Вокзал «Северный»"));
    jobs.Work().SetOperatorName(QStringLiteral("Иванов И. И."));
    QCOMPARE(jobs.Work().ImportPlan(Plan, QStringLiteral("вокзал.csv")), QStringList());
    jobs.Addresses().Begin();
    for (std::size_t row = 0; row < 3; ++row) {
        if (row > 0) {
            // The next panel comes onto the live bus, fresh from the factory at 00.
            QVERIFY(panel_->Command("add 0"));
            QVERIFY(PanelTold("PANEL added", row));
        }
        AddressNext(row);
        if (QTest::currentTestFailed())
            return;
        CheckPanel(static_cast<uint8_t>(row + 1), row);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!jobs.Addresses().PlannedPanel());
    jobs.Addresses().Finish();
    QVERIFY(session_->Connected());  // the link held through every change of the bus

    // Every panel was readdressed once, none twice.
    QCOMPARE(panel_->Lines("ADDRESS ").size(), std::size_t{3});
    const BusSheet& sheet = jobs.Work().Sheet();
    QCOMPARE(sheet.Panels.size(), std::size_t{3});
    for (const SheetPanel& p : sheet.Panels) {
        QCOMPARE(p.Addressed, Addressing::Confirmed);
        QCOMPARE(p.Checked, CheckOutcome::Fit);
        QCOMPARE(p.Firmware, QStringLiteral("1.0"));
        QCOMPARE(p.Attempts, 1);
    }
    QVERIFY(sheet.Fit());
    // One sheet of the bus among the checks' own reports, read back as it was.
    const QDir reports(QDir(dir_->path()).filePath(QStringLiteral("reports")));
    const QStringList sheets = reports.entryList({QStringLiteral("*_bus-COM241.csv")});
    QCOMPARE(sheets.size(), 1);
    QFile file(reports.filePath(sheets[0]));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    const auto back = BusSheetFromCsv(file.readAll(), error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(SheetVerdictText(*back), QStringLiteral("годен"));
    QCOMPARE(back->Site, QStringLiteral("Вокзал «Северный»"));
    QCOMPARE(back->Operator, QStringLiteral("Иванов И. И."));
    QCOMPARE(back->Panels[1].Position, QStringLiteral("Платформа 2, север"));
    QCOMPARE(back->Panels[2].Serial, QStringLiteral("D7-0420"));

    session_->Disconnect();
    QCOMPARE(panel_->Stop(), 0);
    std::map<std::string, std::string> finalAddress;
    for (const auto& l : panel_->Lines("STATS panel ")) {
        auto f = LineFields(l);
        finalAddress[f["index"]] = f["address"];
    }
    QCOMPARE(finalAddress,
             (std::map<std::string, std::string>{{"0", "1"}, {"1", "2"}, {"2", "3"}}));
}

}  // namespace dln7w

QTEST_GUILESS_MAIN(dln7w::SiteRehearsalTest)
#include "SiteRehearsalTest.moc"
