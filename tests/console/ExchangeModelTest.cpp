// The exchange window's model on its own: Qt's model checks while it takes batches, filters
// and searches, and what its rows say (kinds, the port of a connection, received frames).

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "console/ExchangeModel.h"
#include "protocol/CommandFrame.h"
#include "session/LogEntry.h"

using dln7w::Connection;
using dln7w::EntryKind;
using dln7w::ExchangeModel;
using dln7w::LogEntry;

namespace {

// Far more rows than the cases hold: the bound plays no part here.
constexpr std::size_t Room = 10000;

LogEntry Bytes(EntryKind kind, const std::vector<uint8_t>& bytes) {
    return dln7w::BytesEntry(kind, bytes.data(), bytes.size());
}

LogEntry Sent(uint8_t address, uint8_t command, uint16_t value) {
    const dln7w::CommandFrame f = dln7w::BuildFrame(address, command, value);
    return Bytes(EntryKind::Sent, {f.begin(), f.end()});
}

// Direction, bytes and meaning of every row shown (the time aside).
QList<QStringList> Rows(const ExchangeModel& model) {
    QList<QStringList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        const auto cells = model.Cells(r);
        rows << QStringList{cells[ExchangeModel::DirectionColumn],
                            cells[ExchangeModel::BytesColumn], cells[ExchangeModel::MeaningColumn]};
    }
    return rows;
}

// One connection to COM7: a frame to 5, one to all, a reply to 5 in two reads, a message.
std::vector<LogEntry> Connection7() {
    return {
        dln7w::BoundaryEntry(Connection::Opened, u"COM7"),
        Sent(5, dln7w::CmdDisplayGreen, 188),
        Sent(dln7w::BroadcastAddress, dln7w::CmdShowFirmware, 0),
        Bytes(EntryKind::Received, {0x6E, 0x05}),
        Bytes(EntryKind::Received, {0x01, 0x2F, 0x5D}),
        dln7w::MessageEntry(u"заметка"),
        dln7w::BoundaryEntry(Connection::Closed, u"COM7"),
    };
}

}  // namespace

class ExchangeModelTest : public QObject {
    Q_OBJECT

  private slots:
    void passesQtsModelChecksThroughItsChanges();
    void rowsTellKindsAndTheConnectionsPort();
    void filtersByKindAndAddress_data();
    void filtersByKindAndAddress();
    void searchMarksMatchesAndFindsThemRoundTheEnd();
    void skippedEntriesAreARow();
};

void ExchangeModelTest::passesQtsModelChecksThroughItsChanges() {
    ExchangeModel model(Room);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Append(Connection7(), 0);
    model.SetFilter({true, false, true, -1});
    model.SetSearch(QStringLiteral("COM7"));
    model.Append(Connection7(), 2);
    model.SetFilter({true, true, true, 5});
    model.SetSearch(QString());
    model.SetFilter({});
    model.Append({}, 0);
    QCOMPARE(model.rowCount(), 2 * 7 + 1);
    QCOMPARE(model.columnCount(), int(ExchangeModel::ColumnCount));
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);  // a table: no row has children
}

void ExchangeModelTest::rowsTellKindsAndTheConnectionsPort() {
    ExchangeModel model(Room);
    model.Append(Connection7(), 0);
    const QString message = QStringLiteral("сообщение");
    const QList<QStringList> expected{
        {message, "", QStringLiteral("—— Подключено к COM7 ——")},
        {QStringLiteral("отправлено"), "6E 05 01 2F 5D", QStringLiteral("05 (5) · зелёный · 188")},
        {QStringLiteral("отправлено"), "6E FF 33 00 60",
         QStringLiteral("все · Вывести версию прошивки")},
        {QStringLiteral("принято"), "6E 05", QStringLiteral("начало кадра")},
        {QStringLiteral("принято"), "01 2F 5D",
         QStringLiteral("окончание кадра: 05 (5) · зелёный · 188 · сумма верна")},
        {message, "", QStringLiteral("заметка")},
        // The port comes with the entry; no colon of the main log's line.
        {message, "", QStringLiteral("—— Отключено COM7 ——")},
    };
    QCOMPARE(Rows(model), expected);
    // Connections stand out; other rows keep the table's own look.
    QVERIFY(model.index(0, 3).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(model.index(0, 3).data(Qt::BackgroundRole).isValid());
    QVERIFY(!model.index(1, 3).data(Qt::FontRole).isValid());
    QCOMPARE(model.headerData(ExchangeModel::MeaningColumn, Qt::Horizontal, Qt::DisplayRole),
             QVariant(QStringLiteral("Значение")));
}

void ExchangeModelTest::filtersByKindAndAddress_data() {
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("messages");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("rows");  // of Connection7()
    QTest::newRow("everything") << true << true << true << -1 << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("sent only") << true << false << false << -1 << QList<int>{1, 2};
    QTest::newRow("received only") << false << true << false << -1 << QList<int>{3, 4};
    QTest::newRow("messages and connections")
        << false << false << true << -1 << QList<int>{0, 5, 6};
    // Frames to 5 and the read that completes one to 5; the broadcast is not to 5, and the read
    // with only a frame's start holds no whole one. Messages stay.
    QTest::newRow("address 5") << true << true << true << 5 << QList<int>{0, 1, 4, 5, 6};
    QTest::newRow("all panels' address") << true << true << false << 255 << QList<int>{2};
    QTest::newRow("nothing") << false << false << false << -1 << QList<int>{};
}

void ExchangeModelTest::filtersByKindAndAddress() {
    QFETCH(bool, sent);
    QFETCH(bool, received);
    QFETCH(bool, messages);
    QFETCH(int, address);
    QFETCH(QList<int>, rows);
    ExchangeModel all(Room);
    all.Append(Connection7(), 0);
    const QList<QStringList> everything = Rows(all);
    ExchangeModel model(Room);
    model.Append(Connection7(), 0);
    model.SetFilter({sent, received, messages, address});
    QList<QStringList> expected;
    for (const int r : rows) expected << everything[r];
    QCOMPARE(Rows(model), expected);
    // A filter also applies to what comes later.
    model.Append(Connection7(), 0);
    QCOMPARE(model.rowCount(), 2 * int(rows.size()));
}

void ExchangeModelTest::searchMarksMatchesAndFindsThemRoundTheEnd() {
    ExchangeModel model(Room);
    model.Append(Connection7(), 0);
    QSignalSpy changed(&model, &ExchangeModel::MatchesChanged);
    model.SetSearch(QStringLiteral("зЕлЁный"));  // case aside
    QCOMPARE(model.MatchCount(), 2);             // the frame sent and the reply completed
    QVERIFY(!changed.isEmpty());
    QVERIFY(model.RowMatches(1));
    QVERIFY(model.RowMatches(4));
    QVERIFY(!model.RowMatches(0));
    QVERIFY(model.index(1, 0).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model.NextMatch(-1, true), 1);
    QCOMPARE(model.NextMatch(1, true), 4);
    QCOMPARE(model.NextMatch(4, true), 1);   // round the end
    QCOMPARE(model.NextMatch(1, false), 4);  // and back round the start
    // New rows are searched as they come.
    model.Append({Sent(9, dln7w::CmdDisplayGreen, 1)}, 0);
    QCOMPARE(model.MatchCount(), 3);
    model.SetSearch(QString());
    QCOMPARE(model.MatchCount(), 0);
    QCOMPARE(model.NextMatch(-1, true), -1);
}

void ExchangeModelTest::skippedEntriesAreARow() {
    ExchangeModel model(Room);
    model.Append({Sent(5, dln7w::CmdDisplayOff, 0)}, 15);
    const QList<QStringList> expected{
        {QStringLiteral("сообщение"), "", QStringLiteral("Не показано записей: 15")},
        {QStringLiteral("отправлено"), "6E 05 00 00 8D", QStringLiteral("05 (5) · Погасить табло")},
    };
    QCOMPARE(Rows(model), expected);
}

QTEST_MAIN(ExchangeModelTest)
#include "ExchangeModelTest.moc"
