// The exchange window: the session's traffic as rows (the main log and the journal as they
// were), following and holding still during a flood, filters, search, copy and CSV export.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "WindowTestSupport.h"
#include "console/ExchangeFeed.h"
#include "console/ExchangeModel.h"
#include "console/ExchangeWindow.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleLog.h"
#include "session/ConsoleSession.h"
#include "session/QtOwnerQueue.h"
#include "support/Pty.h"

using namespace std::chrono_literals;
using dln7w::EntryKind;
using dln7w::ExchangeWindow;
using dln7w::LogEntry;

namespace {

using Row = QStringList;  // direction, bytes, meaning: the time aside

QTableView* Table(QWidget& window) {
    // Controls are looked up by object name, so renaming "tvExchange" in the window breaks every
    // helper below. What the tests read is the view's own model, with the filter already applied.
    return dln7w::test::Control<QTableView>(window, "tvExchange");
}

QString Cell(QWidget& window, int row, int column) {
    const QAbstractItemModel* model = Table(window)->model();
    return model->index(row, column).data().toString();
}

// The time column is left out, so an index into a Row is one less than the table's column: row[2]
// is the meaning, which is column 3 in Cell().
QList<Row> Rows(QWidget& window) {
    QList<Row> rows;
    for (int r = 0; r < Table(window)->model()->rowCount(); ++r)
        rows << Row{Cell(window, r, 1), Cell(window, r, 2), Cell(window, r, 3)};
    return rows;
}

// The meaning of the row at the top of the table.
QString TopRow(QWidget& window) {
    // indexAt() takes viewport coordinates; two pixels in from the corner hits the first row
    // shown. The text is returned and not the row number, because numbers shift when the oldest
    // rows leave while the text read stays the same.
    QTableView* table = Table(window);
    return Cell(window, table->indexAt(QPoint(2, 2)).row(), 3);
}

bool LastRowVisible(QWidget& window) {
    QTableView* table = Table(window);
    const int last = table->model()->rowCount() - 1;
    // visualRect() is in viewport coordinates too, so a last row still below the visible part has
    // its bottom beyond the viewport's height. A row only half in view fails as well, and an empty
    // table gives an invalid rectangle.
    const QRect shown = table->visualRect(table->model()->index(last, 0));
    return shown.isValid() && shown.bottom() <= table->viewport()->height();
}

// The bytes need not make up a frame: callers also pass noise before a frame and blocks of many
// kilobytes.
LogEntry Frame(EntryKind kind, const std::vector<uint8_t>& bytes) {
    return dln7w::BytesEntry(kind, bytes.data(), bytes.size());
}

LogEntry Sent(uint8_t address, uint8_t command, uint16_t value) {
    const dln7w::CommandFrame f = dln7w::BuildFrame(address, command, value);
    return dln7w::BytesEntry(EntryKind::Sent, f.data(), f.size());
}

QString ReadFile(const std::string& path) {
    // Binary mode keeps "\r\n" and "\n" as they are in the file, which the CSV and journal checks
    // depend on. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return QString::fromStdString(text.str());
}

// Finds the arrow by asking the style where it draws it, since its place differs between styles.
// The option is filled by hand because QScrollBar::initStyleOption() is protected; the range and
// value must match the bar for the style to lay it out the same way.
void ClickScrollBarUpArrow(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect arrow = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSubLine, bar);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrow.center());
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data only supplies
// the rows for the test of the same name. Each test builds its own window, so none depends on what
// another left.
class ExchangeWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void trafficAsRowsWithTheMainLogAsItWas();
    void followsAndHoldsDuringAFlood_data();
    void followsAndHoldsDuringAFlood();
    void readingPlaceStaysAsTheOldestLeave();
    void entriesThatDidNotFitAreTold();
    void filters_data();
    void filters();
    void search();
    void copyAndExport();
    void longBlocksAreCutIntoRows();
    void searchFindsAHitWhereABlockWasCut();
    void rowsAndQueueAreBoundedInBytes();

  private:
    // A window over its own rows, fed directly, shown.
    std::unique_ptr<ExchangeWindow> Standalone(std::size_t maxRows);
};

std::unique_ptr<ExchangeWindow> ExchangeWindowTest::Standalone(std::size_t maxRows) {
    auto window = std::make_unique<ExchangeWindow>(maxRows);
    // Small enough that a few hundred rows do not fit, so the table has something to scroll.
    window->resize(800, 300);
    window->show();
    // Only a warning here: QVERIFY returns without a value on failure, which does not compile in a
    // function that returns a window.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window;
}

// A real connection over a pseudo-terminal, the window open beside the main window: a frame
// sent, the echo split over two reads, noise, and the connection's ends as marked rows.
void ExchangeWindowTest::trafficAsRowsWithTheMainLogAsItWas() {
    // Order matters for the end of the test: locals are destroyed in reverse, so both windows go
    // before the session they were built on, and the session goes before the temporary folder that
    // holds its journal.
    dln7w::test::TempVirtualFolder folder;
    const dln7w::test::TempDir state;
    dln7w::test::PtyPair pty;
    dln7w::SessionSetup setup;
    setup.Journal.Folder = state.Path() + "/journal";
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots(), setup);
    const int port = folder.Register(pty);
    dln7w::MainWindow main(session);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Declared after its parent on purpose. On the stack the child must be destroyed first, or the
    // main window would delete an object it did not allocate.
    ExchangeWindow window(session.Log(), &main);
    window.ShowAndRaise();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A widget with a parent is embedded in it unless it has a window flag; this checks that it
    // remains a window of its own.
    QVERIFY(window.isWindow());
    session.SetPortNumber(port);
    QVERIFY(session.Connect(5));
    session.SendCommand(dln7w::CmdDisplayGreen, 188);
    QCOMPARE(dln7w::test::HexOf(pty.Read(5, 5s)), QStringLiteral("6E 05 01 2F 5D "));
    // Entries reach the table on later turns of the event loop. Waiting for the sent row here
    // keeps it from arriving late and being counted as one of the reads below.
    QTRY_COMPARE(Cell(window, Table(window)->model()->rowCount() - 1, 1),
                 QStringLiteral("отправлено"));
    // Each part is written only after the one before has become a row. Written back to back, they
    // could be read from the terminal as a single block and give fewer rows.
    for (const std::vector<uint8_t>& part :
         {std::vector<uint8_t>{0x6E, 0x05}, {0x01, 0x2F, 0x5D}, {0xAA}}) {
        const int before = Table(window)->model()->rowCount();
        pty.Write(part);
        QTRY_COMPARE(Table(window)->model()->rowCount(), before + 1);
    }
    const QStringList mainLog = dln7w::test::LogMessages(main, session);
    QCOMPARE(mainLog, (QStringList{QStringLiteral("Подключено к COM241"),
                                   QStringLiteral("Отправлена команда: 6E 05 01 2F 5D "),
                                   QStringLiteral("Ответ устройства: 6E 05 "),
                                   QStringLiteral("Ответ устройства: 01 2F 5D "),
                                   QStringLiteral("Ответ устройства: AA ")}));
    // Taken before Disconnect(), which clears the main log; the times and the journal are compared
    // with this copy further down.
    const QString shown = dln7w::test::Control<dln7w::LogView>(main, "mLog")->toPlainText();
    session.Disconnect();
    QTRY_COMPARE(Cell(window, Table(window)->model()->rowCount() - 1, 3),
                 QStringLiteral("—— Отключено COM241 ——"));
    // What the scan said before the connection stays too.
    const QList<Row> rows = Rows(window);
    // The connection gives six rows: opened, one frame sent, three reads, closed. Counting from
    // the end skips whatever was logged before it.
    const int first = static_cast<int>(rows.size()) - 6;
    const QString message = QStringLiteral("сообщение");
    QCOMPARE(rows.mid(first),
             (QList<Row>{
                 {message, "", QStringLiteral("—— Подключено к COM241 ——")},
                 {QStringLiteral("отправлено"), "6E 05 01 2F 5D",
                  QStringLiteral("05 (5) · зелёный · 188")},
                 {QStringLiteral("принято"), "6E 05", QStringLiteral("начало кадра")},
                 {QStringLiteral("принято"), "01 2F 5D",
                  QStringLiteral("окончание кадра: 05 (5) · зелёный · 188 · сумма верна")},
                 {QStringLiteral("принято"), "AA", QStringLiteral("не кадр")},
                 {message, "", QStringLiteral("—— Отключено COM241 ——")},
             }));
    // One entry, one time: the main log's second is the row's.
    const QStringList lines = shown.split(QLatin1Char('\n'));
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    // The copy was taken before the disconnect, so it has five lines, which stand against the
    // first five of the six rows.
    for (int row = 0; row < lines.size(); ++row) {
        const QString at = Cell(window, first + row, 0);
        QVERIFY2(time.match(at).hasMatch(), qPrintable(at));
        // The main log's time begins after 11 characters and has no milliseconds, so 8 characters
        // are compared: a row at 12:34:56.789 must match 12:34:56.
        QCOMPARE(lines[row].mid(11, 8), at.left(8));
    }
    // The disconnect cleared the main log only; the journal has every line as it was shown.
    QCOMPARE(dln7w::test::LogMessages(main, session),
             QStringList{QStringLiteral("Отключено COM241: ")});
    // The journal file is read only once the pending lines are written; without the wait the last
    // of them could be absent.
    QVERIFY(session.LogJournal().WaitWritten(5s));
    const QString journal = ReadFile(session.LogJournal().CurrentFile());
    // toPlainText() has no newline after its last line while the journal ends every line with one,
    // hence the one added.
    QVERIFY2(journal.startsWith(shown + QLatin1Char('\n')), qPrintable(journal));
    QVERIFY(journal.endsWith(QStringLiteral(": Отключено COM241: \n")));
    // The main log's double-click is the window's other way in.
    QSignalSpy doubleClicked(dln7w::test::Control<dln7w::LogView>(main, "mLog"),
                             &dln7w::LogView::DoubleClicked);
    // A scroll area gets its mouse events through its viewport, so the click goes there and not to
    // the view itself.
    QTest::mouseDClick(dln7w::test::Control<dln7w::LogView>(main, "mLog")->viewport(),
                       Qt::LeftButton);
    QCOMPARE(doubleClicked.size(), 1);
}

// Three ways to leave the end, by wheel, keyboard and scroll bar; each must stop the following,
// and they reach the table by different events.
void ExchangeWindowTest::followsAndHoldsDuringAFlood_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("one wheel step up") << "wheel";
    QTest::newRow("Page Up") << "keys";
    QTest::newRow("the scroll bar's up arrow") << "bar";
}

void ExchangeWindowTest::followsAndHoldsDuringAFlood() {
    QFETCH(QString, how);
    dln7w::QtOwnerQueue owner;
    // Room for far more than the flood can bring: two entries a millisecond at most is about 2000
    // a second. The row being read therefore cannot leave the table during the test.
    dln7w::ConsoleLog log(owner, nullptr, 100000);
    ExchangeWindow window(log);
    window.resize(800, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 300; ++i) log.Add(QStringLiteral("line ") + QString::number(i));
    std::atomic<int> added{0};
    // Declared after the log and the window, so on any way out, a failed QVERIFY included, the
    // thread is stopped and joined before the log it writes to is destroyed.
    std::jthread flood([&log, &added](std::stop_token stop) {
        for (int i = 0; !stop.stop_requested(); ++i) {
            // The remainder runs from 0 to 254, so 255, the address of all panels, is never used.
            log.Add(Sent(static_cast<uint8_t>(i % 255), dln7w::CmdDisplayRed, 0));
            log.Add(QStringLiteral("flood ") + QString::number(i));
            added = i + 1;
            std::this_thread::sleep_for(1ms);
        }
    });
    // The first 300 lines read "line ...", so a flood row at the top proves the table scrolled by
    // itself. Flood messages alternate with sent frames, and the check repeats until a message is
    // the one at the top.
    QTRY_VERIFY(TopRow(window).startsWith(QStringLiteral("flood ")));
    QVERIFY(window.IsFollowing());
    QVERIFY(LastRowVisible(window));
    QTableView* table = Table(window);
    if (how == QLatin1String("wheel")) {
        const QPoint at = table->viewport()->rect().center();
        // An angle delta of 120 is one notch of an ordinary wheel, and a positive one scrolls up.
        QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(table->viewport(), &wheel);
    } else if (how == QLatin1String("keys")) {
        table->setFocus();
        QTest::keyClick(table, Qt::Key_PageUp);
    } else {
        ClickScrollBarUpArrow(table->verticalScrollBar());
    }
    // Read with no turn of the event loop since the step up, so no new batch can come in between.
    const QString read = TopRow(window);
    const int before = added;
    // qWait() runs the event loop, so entries go on arriving at the table while its place is
    // expected to hold.
    QTest::qWait(1000);
    // Without this the next check would prove nothing: a table that gets no rows holds still
    // anyway.
    QVERIFY2(added > before + 100, "the flood went on");
    QCOMPARE(TopRow(window), read);
    QVERIFY(!window.IsFollowing());
    // Back at the end by keys: following again.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(window.IsFollowing());
    // Fifty more rounds must pass before the last row is looked at, so that it is one which came
    // after the return to the end.
    const int now = added;
    QTRY_VERIFY(added > now + 50);
    QTRY_VERIFY(LastRowVisible(window));
    QVERIFY(window.IsFollowing());
}

void ExchangeWindowTest::readingPlaceStaysAsTheOldestLeave() {
    // The bound of 400 rows is passed only by the second batch: 380 fit, and 80 more make 60
    // leave.
    auto window = Standalone(400);
    std::vector<LogEntry> first;
    for (int i = 0; i < 380; ++i)
        first.push_back(dln7w::MessageEntry(QStringLiteral("old ") + QString::number(i)));
    window->Take(first, 0);
    QScrollBar* bar = Table(*window)->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 150);  // the table lays itself out on a later turn
    // The place read must lie beyond the 60 rows that are about to leave, or there would be
    // nothing to hold on to.
    bar->setValue(150);
    QVERIFY(!window->IsFollowing());
    const QString reading = TopRow(*window);
    std::vector<LogEntry> more;
    for (int i = 0; i < 80; ++i)
        more.push_back(dln7w::MessageEntry(QStringLiteral("new ") + QString::number(i)));
    // The 60 oldest rows go from above the place read, so its row number drops by 60. The scroll
    // position has to move by as much for the same text to stay on top.
    window->Take(more, 0);
    QCOMPARE(Table(*window)->model()->rowCount(), 400);
    // 460 entries, the newest 400 kept: the oldest left whole.
    QCOMPARE(Cell(*window, 0, 3), QStringLiteral("old 60"));
    QCOMPARE(TopRow(*window), reading);
}

void ExchangeWindowTest::entriesThatDidNotFitAreTold() {
    dln7w::QtOwnerQueue owner;
    dln7w::ConsoleLog log(owner, nullptr, 10);
    ExchangeWindow window(log);
    // All 25 are added without a turn of the event loop, so they pile up in a queue with room for
    // 10, and the first 15 are dropped.
    for (int i = 0; i < 25; ++i) log.Add(QStringLiteral("line ") + QString::number(i));
    log.Flush();
    // 15 fell out of the log's queue on the way, and would have left the ring anyway.
    QTRY_COMPARE(Table(window)->model()->rowCount(), 10);
    // The top row is an entry and not the count of those skipped: that would be an eleventh row in
    // a table that keeps 10.
    QCOMPARE(Cell(window, 0, 3), QStringLiteral("line 15"));
    QCOMPARE(Cell(window, 9, 3), QStringLiteral("line 24"));
    // With room for it, the count is a row of its own.
    std::vector<LogEntry> none;
    ExchangeWindow wide(100);
    wide.Take(none, 15);
    QCOMPARE(
        Rows(wide),
        (QList<Row>{{QStringLiteral("сообщение"), "", QStringLiteral("Не показано записей: 15")}}));
}

namespace {

// A known log: messages, frames to 5, 7 and all, an echo to 5 with noise, an echo to 7.
std::vector<LogEntry> KnownLog() {
    // The rows' numbers are relied on by the tests below: 1 and 4 are the frame to 5 and its echo,
    // 2 and 5 the same for 7, 3 the broadcast. Bytes of an echo must add up to a multiple of 256
    // to read as correct: 6E+05+01+2F+5D is 0x100.
    return {
        dln7w::BoundaryEntry(dln7w::Connection::Opened, u"COM241"),
        Sent(5, dln7w::CmdDisplayGreen, 188),
        Sent(7, dln7w::CmdDisplayRed, 12),
        Sent(dln7w::BroadcastAddress, dln7w::CmdShowAddress, 0),
        Frame(EntryKind::Received, {0xAA, 0x6E, 0x05, 0x01, 0x2F, 0x5D}),
        Frame(EntryKind::Received, {0x6E, 0x07, 0x02, 0x03, 0x86}),
        dln7w::MessageEntry(u"Не удалось отправить команду: 6E FF 00 00 93 "),
        dln7w::BoundaryEntry(dln7w::Connection::Closed, u"COM241"),
    };
}

}  // namespace

void ExchangeWindowTest::filters_data() {
    QTest::addColumn<QString>("hide");  // the kind boxes unticked
    QTest::addColumn<int>("address");   // the address list's item
    QTest::addColumn<QStringList>("meanings");
    const QString connected = QStringLiteral("—— Подключено к COM241 ——");
    // Its text holds the bytes of a broadcast frame, yet it is a message: the address filter
    // leaves it in, and only the messages box hides it.
    const QString failed = QStringLiteral("Не удалось отправить команду: 6E FF 00 00 93 ");
    const QString disconnected = QStringLiteral("—— Отключено COM241 ——");
    const QString to5 = QStringLiteral("05 (5) · зелёный · 188");
    const QString to7 = QStringLiteral("07 (7) · красный · 12");
    const QString toAll = QStringLiteral("все · Вывести адрес");
    // One received block that begins with a stray AA byte: the row tells the noise first and then
    // the frame, and it still counts as a frame of address 5.
    const QString from5 = QStringLiteral("не кадр; 05 (5) · зелёный · 188 · сумма верна");
    const QString from7 = QStringLiteral("07 (7) · красный · 12 · сумма верна");
    QTest::newRow("everything") << "" << 0 << QStringList{connected, to5,   to7,    toAll,
                                                          from5,     from7, failed, disconnected};
    QTest::newRow("sent only") << "cbShowReceived cbShowMessages" << 0
                               << QStringList{to5, to7, toAll};
    QTest::newRow("received only") << "cbShowSent cbShowMessages" << 0 << QStringList{from5, from7};
    QTest::newRow("messages only")
        << "cbShowSent cbShowReceived" << 0 << QStringList{connected, failed, disconnected};
    // Item 6 is address 5; messages stay with the frames of that address.
    QTest::newRow("address 5") << "" << 6
                               << QStringList{connected, to5, from5, failed, disconnected};
    QTest::newRow("address 7, no messages") << "cbShowMessages" << 8 << QStringList{to7, from7};
    QTest::newRow("all panels") << "cbShowMessages" << 256 << QStringList{toAll};
}

void ExchangeWindowTest::filters() {
    QFETCH(QString, hide);
    QFETCH(int, address);
    QFETCH(QStringList, meanings);
    auto window = Standalone(100);
    window->Take(KnownLog(), 0);
    // The boxes start ticked, so one click on each hides its kind.
    for (const QString& name : hide.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        QTest::mouseClick(dln7w::test::Control<QCheckBox>(*window, qPrintable(name)),
                          Qt::LeftButton);
    auto* addresses = dln7w::test::Control<QComboBox>(*window, "cbFilterAddress");
    // Item 0 is every address and item n + 1 is address n, so 256 addresses make 257 items:
    // address 5 is item 6, and address 255, all panels, is item 256.
    QCOMPARE(addresses->count(), 257);
    // Setting the index from code emits currentIndexChanged but not activated, so the filter has
    // to follow the former for this to work.
    addresses->setCurrentIndex(address);
    QStringList shown;
    for (const Row& row : Rows(*window)) shown << row[2];
    QCOMPARE(shown, meanings);
    // New entries go through the same filter.
    window->Take({Sent(5, dln7w::CmdShowDashes, 0)}, 0);
    // The new frame is sent to 5, so it shows if sent frames do and the list is at item 0 or 6.
    // The "address 7" case, at item 8, must stay as it was.
    const bool wanted =
        !hide.contains(QLatin1String("cbShowSent")) && (address == 0 || address == 6);
    QCOMPARE(Rows(*window).size(), meanings.size() + (wanted ? 1 : 0));
}

void ExchangeWindowTest::search() {
    auto window = Standalone(100);
    window->Take(KnownLog(), 0);
    auto* field = dln7w::test::Control<QLineEdit>(*window, "edSearch");
    auto* count = dln7w::test::Control<QLabel>(*window, "lblMatches");
    QTableView* table = Table(*window);
    // The focus starts elsewhere, so finding it in the field afterwards shows that Ctrl+F moved
    // it.
    table->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(field->hasFocus());
    // Case aside, in any column: the frame to 5 sent and its echo.
    field->insert(QStringLiteral("ЗЕЛЁНЫЙ"));  // keyClicks takes Latin-1 only
    QTRY_COMPARE(count->text(), QStringLiteral("Совпадений: 2"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(table->currentIndex().row(), 1);
    QTest::keyClick(window.get(), Qt::Key_F3);
    QCOMPARE(table->currentIndex().row(), 4);
    QTest::keyClick(window.get(), Qt::Key_F3);  // round the end
    QCOMPARE(table->currentIndex().row(), 1);
    // Nothing matches above row 1, so searching backwards goes round the start to the last match,
    // row 4.
    QTest::mouseClick(dln7w::test::Control<QWidget>(*window, "btnFindPrevious"), Qt::LeftButton);
    QCOMPARE(table->currentIndex().row(), 4);
    // New rows are searched as they come.
    window->Take({Sent(9, dln7w::CmdDisplayGreen, 1)}, 0);
    // Compared at once, unlike after an edit of the field: Take() has counted the new row by the
    // time it returns.
    QCOMPARE(count->text(), QStringLiteral("Совпадений: 3"));
    // Hex and time columns are searched too.
    field->setText(QStringLiteral("6e 07"));
    // The two hits are the frame sent to 7 and its echo; lower case finds the upper-case hex.
    QTRY_COMPARE(count->text(), QStringLiteral("Совпадений: 2"));
    field->clear();
    QTRY_COMPARE(count->text(), QString());
}

void ExchangeWindowTest::copyAndExport() {
    auto window = Standalone(100);
    window->Take(KnownLog(), 0);
    QTableView* table = Table(*window);
    // Row 2 is selected before row 1, so the copy is shown to follow the table's order and not
    // that of the selection.
    table->selectRow(2);
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 2);
    // The first field is the time, which differs from run to run, so the comparison starts after
    // the first tab.
    QCOMPARE(copied[0].section(QLatin1Char('\t'), 1),
             QStringLiteral("отправлено\t6E 05 01 2F 5D\t05 (5) · зелёный · 188"));
    QCOMPARE(copied[1].section(QLatin1Char('\t'), 1),
             QStringLiteral("отправлено\t6E 07 02 03 86\t07 (7) · красный · 12"));

    // The rows shown, in a file a planted link does not redirect.
    QTest::mouseClick(dln7w::test::Control<QCheckBox>(*window, "cbShowMessages"), Qt::LeftButton);
    const dln7w::test::TempDir dir;
    const std::string victim = dir.Path() + "/victim";
    std::ofstream(victim) << "untouched";
    const std::string target = dir.Path() + "/обмен.csv";
    // The target already exists as a link to the other file. Writing through it would overwrite
    // "untouched"; the export has to put a new file in the link's place, which the checks after it
    // confirm.
    std::filesystem::create_symlink(victim, target);
    QVERIFY(window->ExportCsvTo(QString::fromStdString(target)));
    QCOMPARE(ReadFile(victim), QStringLiteral("untouched"));
    QVERIFY(!std::filesystem::is_symlink(target));
    const QString file = ReadFile(target);  // UTF-8 read without its byte order mark
    // The first byte of the UTF-8 byte order mark, looked at raw because QString drops the mark
    // when it decodes.
    QVERIFY(std::ifstream(target).get() == 0xEF);
    const QStringList csv = file.split(QStringLiteral("\r\n"));
    QCOMPARE(csv.size(), 1 + 5 + 1);  // header, five frames, nothing after the last CRLF
    QCOMPARE(csv[0], QStringLiteral("\"Время\";\"Направление\";\"Байты\";\"Значение\""));
    QVERIFY2(csv[1].endsWith(QStringLiteral(";\"отправлено\";\"6E 05 01 2F 5D\";\"05 (5) · "
                                            "зелёный · 188\"")),
             qPrintable(csv[1]));

    // A folder that is not there: the operator is told, nothing is left behind.
    QString told;
    // Set up before the export because the message box is modal: ExportCsvTo() does not return
    // until it is closed. The timer fires inside the box's own event loop, keeps its text and
    // closes it.
    QTimer::singleShot(0, this, [&told] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        told = box->text();
        box->close();
    });
    const std::string missing = dir.Path() + "/нет/обмен.csv";
    QVERIFY(!window->ExportCsvTo(QString::fromStdString(missing)));
    QVERIFY2(told.startsWith(QStringLiteral("Не удалось сохранить CSV: ")), qPrintable(told));
    QVERIFY(told.contains(QString::fromStdString(dir.Path() + "/нет")));
}

// A received block far longer than a row reads as rows of at most ExchangeModel::RowBytes, in
// order, each with the block's time; a frame cut between two rows reads as begun and ended.
void ExchangeWindowTest::longBlocksAreCutIntoRows() {
    auto window = Standalone(1000);
    constexpr std::size_t Cut = dln7w::ExchangeModel::RowBytes;
    // Two full rows and ten bytes over, so three rows are expected. The filler is noise, not
    // frames, so it cannot be mistaken for the one frame put in below.
    std::vector<uint8_t> block(2 * Cut + 10, 0xAA);
    const dln7w::CommandFrame frame = dln7w::BuildFrame(5, dln7w::CmdDisplayGreen, 188);
    std::copy(frame.begin(), frame.end(), block.begin() + Cut - 2);  // cut after two bytes
    window->Take({Frame(EntryKind::Received, block)}, 0);
    const QList<Row> rows = Rows(*window);
    QCOMPARE(rows.size(), 3);
    QString hex;
    for (int r = 0; r < rows.size(); ++r) {
        QCOMPARE(rows[r][0], QStringLiteral("принято"));
        QCOMPARE(Cell(*window, r, 0), Cell(*window, 0, 0));
        // Hex for n bytes takes 3n - 1 characters, two digits each and a space between: "6E 05 01
        // 2F 5D" is 14 characters, and (14 + 1) / 3 is 5.
        const int bytes = static_cast<int>((rows[r][1].size() + 1) / 3);
        QCOMPARE(bytes, r < 2 ? static_cast<int>(Cut) : 10);
        hex += (r > 0 ? QStringLiteral(" ") : QString()) + rows[r][1];
    }
    // Joined again, the rows must give the block exactly, nothing lost, doubled or out of order at
    // a cut. HexOf() ends with a space, hence the one added.
    QCOMPARE(hex + QLatin1Char(' '), dln7w::test::HexOf(block));
    // Noise fills this row up to the frame's first two bytes, so the frame comes last in its
    // meaning; in the next row the frame's end comes first and noise follows.
    QVERIFY(rows[0][2].endsWith(QStringLiteral("начало кадра")));
    QVERIFY2(rows[1][2].startsWith(QStringLiteral("окончание кадра: 05 (5) · зелёный · 188 · "
                                                  "сумма верна")),
             qPrintable(rows[1][2]));
}

// A search for bytes that a cut between two rows of one block splits still finds them, and
// marks the row where the hit ends; rows of different blocks are not joined.
void ExchangeWindowTest::searchFindsAHitWhereABlockWasCut() {
    auto window = Standalone(1000);
    constexpr std::size_t Cut = dln7w::ExchangeModel::RowBytes;
    std::vector<uint8_t> block(2 * Cut, 0x11);
    // Row 0 ends in C1 C2 and row 1 begins with C3 C4, so the cut falls in the middle of the four
    // bytes.
    block[Cut - 2] = 0xC1;
    block[Cut - 1] = 0xC2;
    block[Cut] = 0xC3;
    block[Cut + 1] = 0xC4;
    // The same bytes at the end of one block and the start of the next.
    std::vector<uint8_t> first(Cut, 0x11), second(Cut, 0x11);
    first[Cut - 1] = 0xC2;
    second[0] = 0xC3;
    // The blocks become rows 0 and 1, then 2 and 3. Joining rows 2 and 3 as well would make a
    // second hit for "c2 c3", so the count of one shows that they are kept apart.
    window->Take({Frame(EntryKind::Received, block), Frame(EntryKind::Received, first),
                  Frame(EntryKind::Received, second)},
                 0);
    auto* field = dln7w::test::Control<QLineEdit>(*window, "edSearch");
    auto* count = dln7w::test::Control<QLabel>(*window, "lblMatches");
    field->setText(QStringLiteral("c2 c3"));
    QTRY_COMPARE(count->text(), QStringLiteral("Совпадений: 1"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(Table(*window)->currentIndex().row(), 1);
    field->setText(QStringLiteral("C1 C2 C3 C4"));
    QTRY_COMPARE(count->text(), QStringLiteral("Совпадений: 1"));
    // Within one row, as before.
    field->setText(QStringLiteral("11 C1 C2"));
    QTRY_COMPARE(count->text(), QStringLiteral("Совпадений: 1"));
}

// A peer answering in large blocks: the rows keep about their bound in bytes, however many
// blocks come, the oldest leaving first; what waits for the window is bounded in bytes too.
void ExchangeWindowTest::rowsAndQueueAreBoundedInBytes() {
    // The bound on the number of rows is far out of reach, so only the one of 256 KiB can make
    // rows leave.
    dln7w::ExchangeModel model(1000000, nullptr, 256 * 1024);
    const std::vector<uint8_t> block(32768, 0x5A);
    for (int i = 0; i < 64; ++i) {
        LogEntry entry = Frame(EntryKind::Received, block);
        // The loop's number serves as the time in milliseconds, so the rows left can be told by
        // the block they came from.
        entry.TimeMs = i;
        model.Append({entry}, 0);
        QVERIFY(model.StoredBytes() <= 256 * 1024);
    }
    // 64 blocks of 32 KiB pass through and exactly 8 fit in 256 KiB, so the bound is met without a
    // remainder.
    QCOMPARE(model.StoredBytes(), std::size_t{256 * 1024});
    QCOMPARE(model.rowCount(), 256 * 1024 / static_cast<int>(dln7w::ExchangeModel::RowBytes));
    // Blocks 56 to 63 are the ones kept, so the milliseconds of the top row are 056.
    QCOMPARE(model.Cells(0)[dln7w::ExchangeModel::TimeColumn].right(3), QStringLiteral("056"));

    dln7w::ExchangeFeed feed(1000000);
    feed.SetWindowed(true);
    std::vector<LogEntry> batch;
    for (int i = 0; i < 400; ++i) batch.push_back(Frame(EntryKind::Received, block));
    feed.Queue(batch, 0);
    QVERIFY(feed.QueuedBytes() <= dln7w::ExchangeFeed::MaxQueuedBytes);
    // Whole blocks are kept, as many as fit, hence the division that rounds down. No event loop
    // has run since Queue(), so nothing has yet gone on to the model.
    QCOMPARE(feed.QueuedEntries(), dln7w::ExchangeFeed::MaxQueuedBytes / block.size());
    QTRY_COMPARE(feed.QueuedEntries(), std::size_t{0});
    QVERIFY(feed.Model().StoredBytes() <= dln7w::ExchangeModel::DefaultMaxBytes);
}

// Makes the application object and runs the tests. The .moc file has to be included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ExchangeWindowTest)
#include "ExchangeWindowTest.moc"
