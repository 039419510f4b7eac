// The address assistant without a window: where "Новый адрес" goes whatever the console
// follows, the confirmation before every one, no address given twice, what helps when the
// panel did not show its address, a site plan walked row by row and resumed, and what each
// panel leaves on the bus's sheet.

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "RecordingLine.h"
#include "commissioning/AddressAssistant.h"
#include "commissioning/AddressText.h"
#include "commissioning/CsvText.h"

Q_DECLARE_METATYPE(std::optional<uint8_t>)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace dln7w {

using test::RecordingLine;
using Stage = AddressAssistant::Stage;
using Help = AddressAssistant::Help;
using Frames = std::vector<std::string>;

namespace {

std::string Frame(uint8_t address, uint8_t command, uint16_t value = 0) {
    return FrameToHex(BuildFrame(address, command, value));
}

// "Новый адрес" to `from`, then "Вывести адрес" to `to`.
Frames Readdress(uint8_t from, uint8_t to) {
    return {Frame(from, CmdSetAddress, to), Frame(to, CmdShowAddress)};
}

Frames Joined(std::initializer_list<Frames> parts) {
    Frames all;
    for (const Frames& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

QByteArray Plan(const char* rows) {
    return QByteArray("Позиция;Серийный номер;Адрес;Прошивка\r\n") + rows;
}

}  // namespace

class AddressAssistantTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void newAddressAlwaysGoesToTheFactoryAddress_data();
    void newAddressAlwaysGoesToTheFactoryAddress();
    void everyReaddressIsConfirmed();
    void declinedConfirmationSendsNothing();
    void fixtureAnswersTheConfirmationOnRecord();
    void newAddressRule_data();
    void newAddressRule();
    void factoryAddressIsNoNewAddress();
    void addressGivenTwiceIsRefusedUnlessTheOperatorInsists();
    void unconfirmedPanelIsToldWhatHelps_data();
    void unconfirmedPanelIsToldWhatHelps();
    void givingUpLeavesItUnconfirmed();
    void loadTestStoppedOnlyWhenTheOperatorAgrees();
    void linkLossKeepsWhatWasDone();
    void interruptionMarksTheSheet();
    void anotherSheetDropsTheQuestion();
    void planIsWalkedRowByRow();
    void plannedSerialMustMatch();
    void planResumesFromItsSheet();
    void newestSheetOfTheBus();

  private:
    AddressAssistant& Assistant() { return *assistant_; }
    // Submits, confirms the one panel, and answers whether it shows the address.
    void Assign(const QString& serial, const QString& address, bool shows = true);

    std::optional<QTemporaryDir> dir_;
    std::optional<ReportArchive> archive_;
    std::optional<BusWork> work_;
    std::optional<AddressAssistant> assistant_;
    RecordingLine line_;
};

void AddressAssistantTest::init() {
    assistant_.reset();
    work_.reset();
    dir_.emplace();
    archive_.emplace(dir_->filePath(QStringLiteral("reports")).toStdString());
    work_.emplace(*archive_, dir_->filePath(QStringLiteral("config")).toStdString());
    line_ = RecordingLine{};
    assistant_.emplace(line_, *work_);
    assistant_->Begin();
}

void AddressAssistantTest::Assign(const QString& serial, const QString& address, bool shows) {
    QCOMPARE(Assistant().Submit(serial, address), QString());
    QCOMPARE(Assistant().CurrentStage(), Stage::ConfirmOnePanel);
    Assistant().Answer(true);
    QCOMPARE(Assistant().CurrentStage(), Stage::PanelShows);
    Assistant().Answer(shows);
}

void AddressAssistantTest::newAddressAlwaysGoesToTheFactoryAddress_data() {
    QTest::addColumn<int>("target");  // where the console talks (it may have followed a panel)
    QTest::addColumn<std::optional<uint8_t>>("factory");
    QTest::addColumn<Frames>("frames");
    // 00 → 12: word 12·64 + 12 = 0x030C; 6E+00+0C+03 = 0x7D, checksum 0x83. "Вывести адрес" to
    // 12: 6E+0C+30 = 0xAA, checksum 0x56.
    QTest::newRow("every panel targeted")
        << 255 << std::optional<uint8_t>(0) << Frames{"6E 00 0C 03 83 ", "6E 0C 30 00 56 "};
    // The console followed the first panel to 01: the next new one is still at 00.
    QTest::newRow("console followed a panel")
        << 1 << std::optional<uint8_t>(0) << Frames{"6E 00 0C 03 83 ", "6E 0C 30 00 56 "};
    QTest::newRow("factory address 200") << 1 << std::optional<uint8_t>(200) << Readdress(200, 12);
    // To all: 6E+FF+0C+03 = 0x17C, checksum 0x84.
    QTest::newRow("to all panels")
        << 7 << std::optional<uint8_t>() << Frames{"6E FF 0C 03 84 ", "6E 0C 30 00 56 "};
}

void AddressAssistantTest::newAddressAlwaysGoesToTheFactoryAddress() {
    QFETCH(int, target);
    QFETCH(std::optional<uint8_t>, factory);
    QFETCH(Frames, frames);
    line_.target = static_cast<uint8_t>(target);
    work_->SetFactoryAddress(factory);
    // Reopened, as the dialog does each time: the source stays the operator's setting.
    Assistant().Finish();
    Assistant().Begin();
    QSignalSpy readdressed(&Assistant(), &AddressAssistant::PanelReaddressed);
    Assign(QString(), QStringLiteral("12"));
    QCOMPARE(line_.sent, frames);
    QCOMPARE(Assistant().CurrentStage(), Stage::Entry);
    // The console may follow a panel it knew by the factory address; never one at "all".
    QCOMPARE(readdressed.size(), factory ? 1 : 0);
    QCOMPARE(work_->Sheet().Panels.size(), std::size_t{1});
    QCOMPARE(work_->Sheet().Panels[0].Addressed, Addressing::Confirmed);
    QCOMPARE(int{Assistant().ProposedAddress()}, 13);
}

void AddressAssistantTest::everyReaddressIsConfirmed() {
    work_->SetFactoryAddress(std::nullopt);
    for (const char* address : {"21", "22", "23"}) {
        QCOMPARE(Assistant().Submit(QString(), QString::fromLatin1(address)), QString());
        // Asked again for each panel: a second one attached meanwhile would take it too.
        QCOMPARE(Assistant().CurrentStage(), Stage::ConfirmOnePanel);
        QVERIFY(Assistant().Question().contains(QStringLiteral("ровно одно табло")));
        Assistant().Answer(true);
        Assistant().Answer(true);
    }
    QCOMPARE(line_.sent.size(), std::size_t{6});
}

void AddressAssistantTest::declinedConfirmationSendsNothing() {
    QCOMPARE(Assistant().Submit(QString(), QStringLiteral("5")), QString());
    Assistant().Answer(false);
    QCOMPARE(Assistant().CurrentStage(), Stage::Entry);
    QVERIFY(line_.sent.empty());
    QVERIFY(work_->Sheet().Panels.empty());
}

// A guarantee given for the run answers the question, and each panel's row says so, also when
// read back; a panel whose question was asked again afterwards is the operator's answer.
void AddressAssistantTest::fixtureAnswersTheConfirmationOnRecord() {
    QCOMPARE(Assistant().Submit(QString(), QStringLiteral("5")), QString());
    Assistant().AnswerByFixture();
    QCOMPARE(Assistant().CurrentStage(), Stage::PanelShows);
    QCOMPARE(line_.sent, Readdress(0, 5));
    Assistant().Answer(true);
    QCOMPARE(Assistant().Submit(QString(), QStringLiteral("6")), QString());
    Assistant().AnswerByFixture();
    Assistant().Answer(false);
    Assistant().Choose(Help::SendAgain);
    QCOMPARE(Assistant().CurrentStage(), Stage::ConfirmOnePanel);
    Assistant().Answer(true);
    Assistant().Answer(true);
    // Only at the question: elsewhere it answers nothing.
    Assistant().AnswerByFixture();
    QCOMPARE(Assistant().CurrentStage(), Stage::Entry);
    const BusSheet& sheet = work_->Sheet();
    QVERIFY(sheet.Panels[0].OnePanelByFixture);
    QVERIFY(!sheet.Panels[1].OnePanelByFixture);
    const auto csv = archive_->ReadCsv(work_->LastSave().Name);
    QVERIFY(csv);
    QVERIFY(CsvFileText(*csv).contains(
        QStringLiteral("одно табло на шине — по гарантии приспособления, без вопроса")));
    QString error;
    const auto back = BusSheetFromCsv(*csv, error);
    QVERIFY2(back, qPrintable(error));
    QVERIFY(back->Panels[0].OnePanelByFixture);
    QVERIFY(!back->Panels[1].OnePanelByFixture);
    QVERIFY(back->Panels[0].Notes.isEmpty());
}

void AddressAssistantTest::newAddressRule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("address");  // -1: refused
    QTest::newRow("lowest but the factory address") << "1" << 1;
    QTest::newRow("highest") << "254" << 254;
    QTest::newRow("blanks around") << " 12 " << 12;
    QTest::newRow("leading zeros") << "0012" << 12;
    QTest::newRow("broadcast") << "255" << -1;
    QTest::newRow("one over") << "256" << -1;
    // The raw field would keep 300 modulo 256 = 44: another panel's address.
    QTest::newRow("beyond a byte") << "300" << -1;
    QTest::newRow("huge") << "99999999999999999999" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("hexadecimal") << "0x0C" << -1;
    QTest::newRow("letters") << "12a" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("other digits") << QStringLiteral("١٢") << -1;
}

void AddressAssistantTest::newAddressRule() {
    QFETCH(QString, typed);
    QFETCH(int, address);
    const QString refusal = Assistant().Submit(QString(), typed);
    if (address < 0) {
        QVERIFY(!refusal.isEmpty());
        QVERIFY(!Assistant().RefusalOverridable());
        QCOMPARE(Assistant().CurrentStage(), Stage::Entry);
        return;
    }
    QCOMPARE(refusal, QString());
    Assistant().Answer(true);
    QCOMPARE(line_.sent.at(0), Frame(0, CmdSetAddress, static_cast<uint16_t>(address)));
    QCOMPARE(int{Assistant().PendingAddress()}, address);
}

void AddressAssistantTest::factoryAddressIsNoNewAddress() {
    // A panel left at 00 would answer together with the next new one.
    const QString refusal = Assistant().Submit(QString(), QStringLiteral("0"));
    QVERIFY(refusal.contains(QStringLiteral("заводской")));
    QVERIFY(!Assistant().RefusalOverridable());
    QVERIFY(line_.sent.empty());
    work_->SetFactoryAddress(std::nullopt);
    QCOMPARE(Assistant().Submit(QString(), QStringLiteral("0")), QString());
}

void AddressAssistantTest::addressGivenTwiceIsRefusedUnlessTheOperatorInsists() {
    Assign(QStringLiteral("A-1"), QStringLiteral("12"));
    const std::size_t sent = line_.sent.size();
    const QString refusal = Assistant().Submit(QStringLiteral("A-2"), QStringLiteral("12"));
    QCOMPARE(refusal.left(refusal.indexOf(u'.')),
             QStringLiteral("Адрес 0C (12) уже у табло 1 (серийный номер A-1)"));
    QVERIFY(Assistant().RefusalOverridable());
    QCOMPARE(line_.sent.size(), sent);
    // The same serial number twice is another panel scanned twice.
    QVERIFY(Assistant()
                .Submit(QStringLiteral("a-1"), QStringLiteral("13"))
                .startsWith(QStringLiteral("Серийный номер a-1 уже у табло 1")));
    // Insisted on: sent, and the sheet says who else has the address.
    QCOMPARE(Assistant().Submit(QStringLiteral("A-2"), QStringLiteral("12"),
                                AddressAssistant::Reuse::Allowed),
             QString());
    Assistant().Answer(true);
    Assistant().Answer(true);
    const BusSheet& sheet = work_->Sheet();
    QCOMPARE(sheet.Panels.size(), std::size_t{2});
    QCOMPARE(sheet.Panels[1].Reused, QStringLiteral("табло 1 (серийный номер A-1)"));
    QVERIFY(CsvFileText(BusSheetCsv(sheet))
                .contains(QStringLiteral("адрес повторён: он же у табло 1 (серийный номер A-1)")));
}

void AddressAssistantTest::unconfirmedPanelIsToldWhatHelps_data() {
    QTest::addColumn<int>("help");
    QTest::addColumn<Frames>("more");  // what goes out after the first two frames
    QTest::addColumn<int>("attempts");
    QTest::newRow("show the address again")
        << int(Help::ShowAgain) << Frames{Frame(12, CmdShowAddress)} << 1;
    // Every panel shows its own: the one that took 12 among them.
    QTest::newRow("show every panel's address")
        << int(Help::ShowAll) << Frames{Frame(BroadcastAddress, CmdShowAddress)} << 1;
    QTest::newRow("send the new address again") << int(Help::SendAgain) << Readdress(0, 12) << 2;
}

void AddressAssistantTest::unconfirmedPanelIsToldWhatHelps() {
    QFETCH(int, help);
    QFETCH(Frames, more);
    QFETCH(int, attempts);
    Assign(QString(), QStringLiteral("12"), false);
    QCOMPARE(Assistant().CurrentStage(), Stage::NotConfirmed);
    // The command went out: what the panel did is unknown, never "not addressed".
    QCOMPARE(work_->Sheet().Panels.at(0).Addressed, Addressing::Unconfirmed);
    QCOMPARE(AddressingText(work_->Sheet().Panels[0].Addressed), QStringLiteral("не подтверждён"));
    Assistant().Choose(static_cast<Help>(help));
    if (static_cast<Help>(help) == Help::SendAgain) {
        QCOMPARE(Assistant().CurrentStage(), Stage::ConfirmOnePanel);  // asked again
        Assistant().Answer(true);
    }
    QCOMPARE(Assistant().CurrentStage(), Stage::PanelShows);
    QCOMPARE(line_.sent, Joined({Readdress(0, 12), more}));
    Assistant().Answer(true);
    // Retries are attempts of one panel, never more panels.
    QCOMPARE(work_->Sheet().Panels.size(), std::size_t{1});
    QCOMPARE(work_->Sheet().Panels[0].Addressed, Addressing::Confirmed);
    QCOMPARE(work_->Sheet().Panels[0].Attempts, attempts);
    QCOMPARE(Assistant().Assigned(), 1);
    QCOMPARE(Assistant().Handled(), 1);
}

void AddressAssistantTest::givingUpLeavesItUnconfirmed() {
    QSignalSpy log(&Assistant(), &AddressAssistant::Log);
    Assign(QString(), QStringLiteral("20"), false);
    // Declining the confirmation of a second "Новый адрес" goes back to the choices.
    Assistant().Choose(Help::SendAgain);
    Assistant().Answer(false);
    QCOMPARE(Assistant().CurrentStage(), Stage::NotConfirmed);
    Assistant().Choose(Help::GiveUp);
    QCOMPARE(Assistant().CurrentStage(), Stage::Entry);
    QCOMPARE(log.last().at(0).toString(),
             QStringLiteral("Назначение адресов: адрес 14 (20) не подтверждён (табло)"));
    // The address counts as given: the panel may well have taken it.
    QVERIFY(!Assistant().Submit(QString(), QStringLiteral("20")).isEmpty());
    QCOMPARE(int{Assistant().ProposedAddress()}, 21);
    Assistant().Finish();
    QCOMPARE(log.last().at(0).toString(),
             QStringLiteral("Назначение адресов: назначено 0 из 1 табло, лист шины: ") +
                 work_->LastSave().HtmlPath);
}

void AddressAssistantTest::loadTestStoppedOnlyWhenTheOperatorAgrees() {
    line_.loadTestRunning = true;
    QCOMPARE(Assistant().Submit(QString(), QStringLiteral("3")), QString());
    QCOMPARE(Assistant().CurrentStage(), Stage::StopLoadTest);
    Assistant().Answer(false);
    QCOMPARE(line_.loadTestStops, 0);
    QVERIFY(line_.sent.empty());
    QCOMPARE(Assistant().Submit(QString(), QStringLiteral("3")), QString());
    Assistant().Answer(true);
    QCOMPARE(line_.loadTestStops, 1);
    QCOMPARE(Assistant().CurrentStage(), Stage::ConfirmOnePanel);
}

void AddressAssistantTest::linkLossKeepsWhatWasDone() {
    QSignalSpy log(&Assistant(), &AddressAssistant::Log);
    Assign(QString(), QStringLiteral("10"));
    QCOMPARE(Assistant().Submit(QString(), QStringLiteral("11")), QString());
    Assistant().Answer(true);  // sent, not yet answered
    line_.connected = false;
    Assistant().LinkLost();
    QCOMPARE(Assistant().CurrentStage(), Stage::Ended);
    const BusSheet& sheet = work_->Sheet();
    QCOMPARE(sheet.Interruption, QStringLiteral("потеряна связь"));
    QCOMPARE(sheet.Panels.size(), std::size_t{2});
    QCOMPARE(sheet.Panels[0].Addressed, Addressing::Confirmed);
    QCOMPARE(sheet.Panels[1].Addressed, Addressing::Unconfirmed);
    QVERIFY(work_->LastSave().Saved);
    QVERIFY(QFile::exists(work_->LastSave().HtmlPath));
    QCOMPARE(log.last().at(0).toString(),
             QStringLiteral("Назначение адресов прервано (потеряна связь): назначено 1 из 2 "
                            "табло, лист шины: ") +
                 work_->LastSave().HtmlPath);
    QVERIFY(!Assistant().Submit(QString(), QStringLiteral("12")).isEmpty());
}

// Stopped from outside at any stage: the sheet is saved and says why it is incomplete, even
// with every panel so far answered.
void AddressAssistantTest::interruptionMarksTheSheet() {
    QSignalSpy log(&Assistant(), &AddressAssistant::Log);
    Assign(QString(), QStringLiteral("10"));
    Assistant().Interrupt(QStringLiteral("прервано оператором"));
    QCOMPARE(Assistant().CurrentStage(), Stage::Ended);
    QCOMPARE(work_->Sheet().Interruption, QStringLiteral("прервано оператором"));
    QVERIFY(work_->LastSave().Saved);
    const auto csv = archive_->ReadCsv(work_->LastSave().Name);
    QVERIFY(csv && CsvFileText(*csv).contains(QStringLiteral("прервано оператором")));
    QVERIFY(log.last().at(0).toString().startsWith(
        QStringLiteral("Назначение адресов прервано (прервано оператором): назначено 1 из 1")));
    // Once ended, nothing more is marked.
    Assistant().Interrupt(QStringLiteral("второй раз"));
    QCOMPARE(work_->Sheet().Interruption, QStringLiteral("прервано оператором"));
}

void AddressAssistantTest::anotherSheetDropsTheQuestion() {
    Assign(QString(), QStringLiteral("10"), false);
    QCOMPARE(Assistant().CurrentStage(), Stage::NotConfirmed);
    const QString old = work_->LastSave().Name;
    // A new bus begun (by another front end, say) while the panel is asked about.
    work_->NewSheet();
    QCOMPARE(Assistant().CurrentStage(), Stage::Entry);
    Assistant().Answer(true);
    Assistant().Choose(Help::GiveUp);  // nothing of the old question is left to answer
    QVERIFY(work_->Sheet().Panels.empty());
    // The old sheet keeps the panel as it was: its command went out.
    BusWork reader(*archive_, dir_->filePath(QStringLiteral("config")).toStdString());
    QCOMPARE(reader.ContinueSheet(old), QString());
    QCOMPARE(reader.Sheet().Panels.at(0).Addressed, Addressing::Unconfirmed);
}

void AddressAssistantTest::planIsWalkedRowByRow() {
    QCOMPARE(work_->ImportPlan(Plan("Платформа 1;S-1;1;1.0\r\n"
                                    "\"Платформа 2, север\";;2;\r\n"
                                    "Касса;S-3;3;\r\n"),
                               QStringLiteral("вокзал.csv")),
             QStringList());
    QCOMPARE(Assistant().Question().left(Assistant().Question().indexOf(u'.')),
             QStringLiteral("Подключите табло «Платформа 1» одно на шину"));
    QCOMPARE(int{Assistant().ProposedAddress()}, 1);
    // The address comes from the row; another one is refused.
    QVERIFY(Assistant()
                .Submit(QStringLiteral("S-1"), QStringLiteral("7"))
                .contains(QStringLiteral("получает адрес 1")));
    Assign(QStringLiteral("S-1"), QString());
    QCOMPARE(Assistant().Question().left(Assistant().Question().indexOf(u'.')),
             QStringLiteral("Подключите табло «Платформа 2, север» одно на шину"));
    // Not at hand now: passed over, it stays on the sheet to do.
    Assistant().SkipPlanned();
    QCOMPARE(int{Assistant().ProposedAddress()}, 3);
    Assign(QStringLiteral("S-3"), QStringLiteral("3"));
    QVERIFY(!Assistant().PlannedPanel());
    QCOMPARE(line_.sent, Joined({Readdress(0, 1), Readdress(0, 3)}));
    const BusSheet& sheet = work_->Sheet();
    QCOMPARE(sheet.Panels.size(), std::size_t{3});
    QCOMPARE(sheet.Panels[1].Addressed, Addressing::None);
    QCOMPARE(sheet.Panels[2].Serial, QStringLiteral("S-3"));
    QVERIFY(!sheet.Fit());
    // A free address after the plan may not take a planned one.
    QVERIFY(Assistant()
                .Submit(QString(), QStringLiteral("2"))
                .contains(QStringLiteral("«Платформа 2, север» по плану")));
}

void AddressAssistantTest::plannedSerialMustMatch() {
    QCOMPARE(work_->ImportPlan(Plan("Платформа 1;S-1;1;\r\n"), QStringLiteral("p.csv")),
             QStringList());
    QVERIFY(Assistant().Submit(QString(), QString()).startsWith(QStringLiteral("Отсканируйте")));
    const QString wrong = Assistant().Submit(QStringLiteral("S-9"), QString());
    QVERIFY(wrong.startsWith(
        QStringLiteral("Серийный номер S-9 не тот: по плану у «Платформа 1» — S-1")));
    QVERIFY(!Assistant().RefusalOverridable());
    QVERIFY(line_.sent.empty());
    QCOMPARE(Assistant().Submit(QStringLiteral("s-1"), QString()), QString());
}

void AddressAssistantTest::planResumesFromItsSheet() {
    const QByteArray plan = Plan("Платформа 1;;1;\r\nПлатформа 2;;2;\r\nПлатформа 3;;3;\r\n");
    QCOMPARE(work_->ImportPlan(plan, QStringLiteral("p.csv")), QStringList());
    Assign(QString(), QString());
    Assign(QString(), QString(), false);
    Assistant().Choose(Help::GiveUp);
    Assistant().Finish();
    const QString name = work_->LastSave().Name;
    QVERIFY(!name.isEmpty());

    // Another run: the plan goes on from the saved sheet; only the confirmed row is skipped.
    BusWork again(*archive_, dir_->filePath(QStringLiteral("config")).toStdString());
    QCOMPARE(again.ContinueSheet(name), QString());
    AddressAssistant resumed(line_, again);
    resumed.Begin();
    QCOMPARE(again.ImportPlan(plan, QStringLiteral("p.csv")), QStringList());
    QCOMPARE(again.Sheet().Panels.size(), std::size_t{3});
    QCOMPARE(int{resumed.ProposedAddress()}, 2);
    line_.sent.clear();
    QCOMPARE(resumed.Submit(QString(), QString()), QString());
    resumed.Answer(true);
    resumed.Answer(true);
    // Its second attempt, on its own row.
    QCOMPARE(again.Sheet().Panels[1].Attempts, 2);
    QCOMPARE(again.Sheet().Panels[1].Addressed, Addressing::Confirmed);
    QCOMPARE(int{resumed.ProposedAddress()}, 3);
    QCOMPARE(line_.sent, Readdress(0, 2));
    // The same pair of files, replaced.
    QCOMPARE(again.LastSave().Name, name);
}

// The sheets of the report folder by their bus, newest first, as `wanted` takes them.
void AddressAssistantTest::newestSheetOfTheBus() {
    const auto hasPanelAt = [](int address) {
        return [address](const BusSheet& s) {
            return std::any_of(s.Panels.begin(), s.Panels.end(),
                               [address](const SheetPanel& p) { return p.Address == address; });
        };
    };
    Assign(QString(), QStringLiteral("10"));
    const QString first = work_->LastSave().Name;
    // Within the same second too: the later name gets "-2".
    work_->NewSheet();
    Assistant().Begin();
    Assign(QString(), QStringLiteral("20"));
    const QString second = work_->LastSave().Name;
    QVERIFY(first != second);
    const QString port = line_.PortName();
    QCOMPARE(work_->NewestSheet(port, [](const BusSheet&) { return true; }), second);
    QCOMPARE(work_->NewestSheet(port, hasPanelAt(10)), first);
    QCOMPARE(work_->NewestSheet(port, hasPanelAt(30)), std::nullopt);
    QCOMPARE(work_->NewestSheet(QStringLiteral("COM9"), hasPanelAt(10)), std::nullopt);
    // A check's own report is no sheet of a bus.
    Report check;
    check.Title = QStringLiteral("Проверка табло 10");
    check.Started = QDateTime::currentDateTime();
    check.Port = port;
    check.PanelAddress = 10;
    QVERIFY(archive_->Save(check).Saved);
    QCOMPARE(work_->NewestSheet(port, hasPanelAt(10)), first);
}

}  // namespace dln7w

QTEST_GUILESS_MAIN(dln7w::AddressAssistantTest)
#include "AddressAssistantTest.moc"
