// The log: line format, lines handed over from other threads, batches, the journal beside the
// view, the view's bound, and following the end.

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "console/LogView.h"
#include "console/MainWindow.h"
#include "console/QtTranslation.h"
#include "console/WindowTestSupport.h"
#include "journal/Journal.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleLog.h"
#include "session/LogEntry.h"
#include "session/LogLine.h"
#include "session/QtOwnerQueue.h"
#include "support/Pty.h"
#include "support/StallingJournalStore.h"
#include "texts/OperatorTexts.h"

using dln7w::ConsoleLog;
using dln7w::LogView;

namespace {

// Reads in binary mode so line ends arrive as written, and decodes the bytes as UTF-8. A file that
// can't be opened gives an empty string.
QString ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return QString::fromStdString(text.str());
}

// An empty QTextDocument still has one block, so blockCount() alone would report 1 for a view
// without lines.
int Lines(const LogView& view) {
    return view.document()->isEmpty() ? 0 : view.document()->blockCount();
}

QString LastLine(const LogView& view) {
    return view.document()->lastBlock().text();
}

// The view's last line is on screen.
bool LastLineVisible(LogView& view) {
    // cursorRect is in viewport coordinates, so a line that is partly cut off still counts as
    // visible. With a viewport 60 pixels high, a top of 59 passes and 60 doesn't.
    const QTextBlock last = view.document()->lastBlock();
    const QRect shown = view.cursorRect(QTextCursor(last));
    return shown.bottom() >= 0 && shown.top() < view.viewport()->height();
}

}  // namespace

class LogTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        signal(SIGPIPE, SIG_IGN);  // a stalled test journal ends on a closed pipe
        // contextMenuReachesTheJournal looks for the Russian texts of the standard menu entries.
        QVERIFY(dln7w::InstallQtRussianTranslation(*QCoreApplication::instance()));
    }
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void currentTimeStamp();
    void entryLineForViewAndJournal_data();
    void entryLineForViewAndJournal();
    void ownerQueueKeepsEachSendersOrder();
    void ownerQueueDropsWhatIsLeftAtDestruction();
    void linesComeInBatchesInOrder();
    void steadyLinesWakeTheOwnerOncePerBatch();
    void journalHoldsWhatTheViewShows();
    void clearLeavesTheJournalWhole();
    void viewKeepsItsBound();
    void windowsViewTakesTheSessionsBound();
    void scrolledUpOperatorKeepsTheirPlace();
    void followedBatchLaysOutOnlyWhatIsShown();
    void scrollBarFillChangesNoPixel();
    void followingReturns_data();
    void followingReturns();
    void readingHoldsDuringAFlood_data();
    void readingHoldsDuringAFlood();
    void contextMenuReachesTheJournal();
    void journalThatCannotBeOpenedIsTold();
    void stalledJournalIsToldAndTheViewGoesOn();

  private:
    // A log and a view wired as the window wires them, with a journal in a scratch folder.
    void MakeLog(std::size_t viewLines);
    // Adds `prefix`0 to `prefix`(count - 1) and returns once the thread has ended. The lines are
    // then handed over but may not be in the view yet, so callers wait with QTRY_ macros.
    void AddFromThread(const QString& prefix, int count);
    // Adds on the owner thread and flushes, so callers can use the scroll bar's range right after
    // it returns.
    void Fill(int count);
    // Picks the log's context menu entry `name` once the menu is open.
    void PickFromContextMenu(LogView& view, const char* name);

    // The fixture owns all of these; log_ is given a reference to the queue and a raw pointer to
    // the journal. The release order lives in cleanup(), which lets the journal go before the log,
    // unlike the reverse of this declaration order.
    std::unique_ptr<dln7w::test::TempDir> state_;
    std::unique_ptr<dln7w::QtOwnerQueue> owner_;
    std::unique_ptr<dln7w::Journal> journal_;
    std::unique_ptr<ConsoleLog> log_;
    std::unique_ptr<LogView> view_;
};

// Runs before each test row. Tests that need another bound call MakeLog again, which replaces the
// whole set.
void LogTest::init() {
    MakeLog(1000);
}

// Qt Test calls this after each row, and MakeLog calls it before building. On null pointers the
// resets do nothing, so repeating it is harmless.
void LogTest::cleanup() {
    view_.reset();
    journal_.reset();  // before the log it may still report through
    log_.reset();
    owner_.reset();
    state_.reset();
}

// The same bound goes to the log and the view. A failing QVERIFY in here leaves this helper only,
// not the test that called it.
void LogTest::MakeLog(std::size_t viewLines) {
    cleanup();
    state_ = std::make_unique<dln7w::test::TempDir>();
    owner_ = std::make_unique<dln7w::QtOwnerQueue>();
    dln7w::JournalSettings settings;
    settings.Folder = state_->Path() + "/journal";
    journal_ = std::make_unique<dln7w::Journal>(settings, nullptr);
    log_ = std::make_unique<ConsoleLog>(*owner_, journal_.get(), viewLines);
    view_ = std::make_unique<LogView>(viewLines);
    // A few lines high, so the scrolling tests overflow it with a modest number of lines.
    view_->resize(479, 68);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    // Both objects live on the test thread, and Qt drops the connections when either one is
    // destroyed, so cleanup() needs no disconnect.
    connect(log_.get(), &ConsoleLog::LinesReady, view_.get(), &LogView::AppendLines);
    connect(log_.get(), &ConsoleLog::Cleared, view_.get(), &LogView::clear);
}

void LogTest::AddFromThread(const QString& prefix, int count) {
    std::thread producer([this, prefix, count] {
        for (int i = 0; i < count; ++i) log_->Add(prefix + QString::number(i));
    });
    // The join also keeps `this` valid for the thread: no producer outlives the call.
    producer.join();
}

void LogTest::Fill(int count) {
    for (int i = 0; i < count; ++i) log_->Add(QStringLiteral("line ") + QString::number(i));
    log_->Flush();
}

void LogTest::lineFormat_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("line");
    // The rows cover one-digit day, month, minute and second fields that need a leading zero,
    // midnight as 00 rather than 24 or 12, and an hour above 12.
    QTest::newRow("padded") << 2024 << 8 << 5 << 14 << 7 << 31
                            << "05.08.2024 14:07:31: Подключено к COM3";
    QTest::newRow("midnight") << 2026 << 12 << 31 << 0 << 0 << 0
                              << "31.12.2026 00:00:00: Подключено к COM3";
    QTest::newRow("24-hour") << 1999 << 1 << 9 << 23 << 59 << 9
                             << "09.01.1999 23:59:09: Подключено к COM3";
}

void LogTest::lineFormat() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(QString, line);
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so August 2024 is stored as 124 and 7.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    QCOMPARE(dln7w::FormatLogLine(local, u"Подключено к COM3"), line);
}

void LogTest::currentTimeStamp() {
    // The second may turn over during the call. If the readings are 14:07:31 and 14:07:32, a line
    // with either stamp passes.
    const std::time_t before = std::time(nullptr);
    const QString line = dln7w::LogLineNow(u"x");
    const std::time_t after = std::time(nullptr);
    std::tm a{};
    std::tm b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    // Made between the two readings of the clock.
    QVERIFY2(line == dln7w::FormatLogLine(a, u"x") || line == dln7w::FormatLogLine(b, u"x"),
             qPrintable(line));
}

void LogTest::entryLineForViewAndJournal_data() {
    using dln7w::LogEntry;
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray frame("\x6E\x05\x5A\x2E\xC4", 5);
    // A reader's whole buffer: its line is long enough to move the journal's text.
    QByteArray block(32768, '\0');
    for (qsizetype i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    QTest::newRow("sent frame") << int(dln7w::EntryKind::Sent) << frame
                                << "Отправлена команда: 6E 05 5A 2E C4 ";
    QTest::newRow("received frame")
        << int(dln7w::EntryKind::Received) << frame << "Ответ устройства: 6E 05 5A 2E C4 ";
    QTest::newRow("received block") << int(dln7w::EntryKind::Received) << block
                                    << QString::fromStdString(dln7w::ReplyText(dln7w::FrameToHex(
                                           reinterpret_cast<const uint8_t*>(block.constData()),
                                           static_cast<long>(block.size()))));
    QTest::newRow("message") << int(dln7w::EntryKind::Message) << QByteArray()
                             << "Не удалось открыть журнал: /тмп/x";
}

void LogTest::entryLineForViewAndJournal() {
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto count = static_cast<std::size_t>(bytes.size());
    // Stamped at a second apart from now and before 1970, as a wrong clock may be.
    for (const int64_t ms : {int64_t{1722866851123}, int64_t{-1500}}) {
        dln7w::LogEntry entry = kind == int(dln7w::EntryKind::Message)
                                    ? dln7w::MessageEntry(message)
                                    : dln7w::BytesEntry(dln7w::EntryKind(kind), data, count);
        entry.TimeMs = ms;
        // Floor of the milliseconds: -1500 ms is in the second -2.
        const std::time_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        std::tm local{};
        localtime_r(&second, &local);
        const QString expected = dln7w::FormatLogLine(local, message);
        QCOMPARE(dln7w::EntryLine(entry), expected);
        // Appended after what the journal's text held, whatever room it had left.
        for (const std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
            std::string journal(before, 'x');
            journal.shrink_to_fit();
            QCOMPARE(dln7w::EntryLine(entry, journal), expected);
            QCOMPARE(QByteArray::fromStdString(journal),
                     QByteArray(before, 'x') + expected.toUtf8() + '\n');
        }
    }
}

// Order is promised per sender only: the two threads' closures may interleave in whatever way, but
// each thread's own numbers must come out rising.
void LogTest::ownerQueueKeepsEachSendersOrder() {
    dln7w::QtOwnerQueue queue;
    constexpr int perSender = 2000;
    std::vector<std::pair<int, int>> ran;  // (sender, n), touched on this thread only
    // The closures record a wrong thread here instead of asserting, because a QVERIFY inside a
    // lambda would leave only the lambda.
    bool offThread = false;
    const auto owner = std::this_thread::get_id();
    auto send = [&](int sender) {
        for (int n = 0; n < perSender; ++n) {
            queue.Post([&, sender, n] {
                offThread = offThread || std::this_thread::get_id() != owner;
                ran.emplace_back(sender, n);
            });
        }
    };
    std::thread a(send, 0);
    std::thread b(send, 1);
    a.join();
    b.join();
    // Waiting runs the event loop, which is what lets the queue run its closures on this thread. 2
    // × 2000 = 4000 are expected.
    QTRY_COMPARE(ran.size(), std::size_t{2 * perSender});
    QVERIFY(!offThread);
    int next[2] = {0, 0};
    // next[sender] is the number due from that sender. A lost, repeated or swapped closure breaks
    // the comparison at that point; together with the total of 4000 this shows that both senders
    // arrived complete.
    for (const auto& [sender, n] : ran) QCOMPARE(n, next[sender]++);
    // A closure that posts again runs on a later turn, not inside the same drain.
    int second = 0;
    // Both closures refer to locals of this test, so the wait at the end also makes sure the inner
    // one has run before those go out of scope.
    queue.Post([&] { queue.Post([&] { ++second; }); });
    QCoreApplication::processEvents();
    QCOMPARE(second, 0);
    QTRY_COMPARE(second, 1);
}

void LogTest::ownerQueueDropsWhatIsLeftAtDestruction() {
    // The use count shows whether the closure still exists: one for this variable and one for the
    // copy captured by the queued closure.
    auto alive = std::make_shared<int>(0);
    bool ran = false;
    {
        dln7w::QtOwnerQueue queue;
        queue.Post([&ran, alive] { ran = true; });
        QCOMPARE(alive.use_count(), 2);
    }
    QCOMPARE(alive.use_count(), 1);  // the closure was released with the queue
    // A wake-up left over from the destroyed queue would be delivered here, and must not run the
    // closure.
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void LogTest::linesComeInBatchesInOrder() {
    // The spy is in place before the producer starts, so no batch goes uncounted.
    QSignalSpy batches(log_.get(), &ConsoleLog::LinesReady);
    // Being constexpr, it can be used in the lambda below without a capture.
    constexpr int count = 10000;
    // The view takes lines while the thread is still handing them over.
    std::jthread producer([this] {
        for (int i = 0; i < count; ++i) log_->Add(QStringLiteral("line ") + QString::number(i));
    });
    // The event loop runs inside this wait, so batches reach the view while the producer is still
    // adding.
    QTRY_COMPARE(Lines(*view_), 1000);  // the view's bound
    producer.join();
    QTRY_COMPARE(LastLine(*view_).endsWith(QStringLiteral(": line 9999")), true);
    const QStringList lines = view_->toPlainText().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY(lines[i].endsWith(QStringLiteral(": line ") + QString::number(count - 1000 + i)));
    // Ten thousand lines, a few dozen batches: the view is not laid out line by line.
    QVERIFY2(batches.size() < count / 10, qPrintable(QString::number(batches.size())));
}

// Counts what is posted to the owner thread, then hands it on.
class CountingOwnerQueue final : public dln7w::OwnerQueue {
  public:
    // The log may post from a producer thread while the test thread reads the count, hence the
    // atomic.
    void Post(std::function<void()> fn) override {
        ++posts;
        queue_.Post(std::move(fn));
    }
    std::atomic<int> posts{0};

  private:
    // A real queue does the work, so closures still run through the event loop and the timing
    // under test isn't changed.
    dln7w::QtOwnerQueue queue_;
};

void LogTest::steadyLinesWakeTheOwnerOncePerBatch() {
    // A line every 3 ms for a second, as the load test logs its frames.
    CountingOwnerQueue owner;
    // Declared after `owner`, so the log is destroyed before the queue it refers to. It has no
    // journal, as only the wake-ups matter here.
    ConsoleLog log(owner, nullptr, 1000);
    QSignalSpy batches(&log, &ConsoleLog::LinesReady);
    std::atomic<bool> done{false};
    std::jthread producer([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 333; ++i) {
            std::this_thread::sleep_until(start + i * std::chrono::milliseconds(3));
            log.Add(QStringLiteral("line ") + QString::number(i));
        }
        done = true;
    });
    // Waits on the flag rather than in join(), which would block the event loop and hold back the
    // batches being counted.
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    producer.join();
    // Gives the last lines time to come through as a batch before the counts are read.
    QTest::qWait(200);
    // About twenty batches; the owner is posted to when a stream starts, and again only after
    // a pause longer than a batch period (a loaded machine's hiccup), not for every batch.
    QVERIFY2(batches.size() >= 5, qPrintable(QString::number(batches.size())));
    // At least two batches per post: 20 batches allow 10 posts at most. One post for every batch
    // would fail.
    QVERIFY2(
        owner.posts * 2 <= batches.size(),
        qPrintable(QStringLiteral("%1 posts, %2 batches").arg(owner.posts).arg(batches.size())));
}

void LogTest::journalHoldsWhatTheViewShows() {
    // Lines from two threads and the owner, interleaved; the journal has them in view order.
    std::jthread a([this] {
        for (int i = 0; i < 300; ++i) log_->Add(QStringLiteral("a ") + QString::number(i));
    });
    std::jthread b([this] {
        for (int i = 0; i < 300; ++i) log_->Add(QStringLiteral("b ") + QString::number(i));
    });
    for (int i = 0; i < 100; ++i) log_->Add(QStringLiteral("owner ") + QString::number(i));
    a.join();
    b.join();
    // 300 + 300 + 100 = 700 stays under the bound of 1000, so the view has dropped nothing and can
    // be compared with the file whole.
    QTRY_COMPARE(Lines(*view_), 700);
    // The journal may lag behind the view, so the file is read only after it reports everything
    // written.
    QVERIFY(journal_->WaitWritten(std::chrono::seconds(5)));
    const std::string file = journal_->CurrentFile();
    QVERIFY(!file.empty());
    // toPlainText() puts line breaks between lines but none after the last, while the file ends
    // with one.
    QCOMPARE(ReadFile(file), view_->toPlainText() + QLatin1Char('\n'));
    namespace fs = std::filesystem;
    // File mode 0600 and folder mode 0700: only the owner can read the log. The mask leaves out
    // the special bits above 0777.
    QCOMPARE(fs::status(file).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write);
    QCOMPARE(fs::status(fs::path(file).parent_path()).permissions() & fs::perms::all,
             fs::perms::owner_all);
}

void LogTest::clearLeavesTheJournalWhole() {
    // No event loop turn has happened since these were added, so they are still waiting for the
    // view when Clear runs.
    AddFromThread(QStringLiteral("old "), 5);
    log_->Clear();  // before the view took them
    log_->Flush();
    // Delivers whatever Clear might have left behind; the view must stay empty even so.
    QCoreApplication::processEvents();
    QCOMPARE(Lines(*view_), 0);
    AddFromThread(QStringLiteral("new "), 1);
    QTRY_COMPARE(Lines(*view_), 1);
    QVERIFY(LastLine(*view_).endsWith(QStringLiteral(": new 0")));
    QVERIFY(journal_->WaitWritten(std::chrono::seconds(5)));
    // Trimming removes the final line break, which would otherwise split off an empty seventh
    // entry. Five old lines and one new make six.
    const QStringList journal =
        ReadFile(journal_->CurrentFile()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(journal.size(), 6);
    QVERIFY(journal.first().endsWith(QStringLiteral(": old 0")));
    QVERIFY(journal.last().endsWith(QStringLiteral(": new 0")));
}

void LogTest::viewKeepsItsBound() {
    MakeLog(50);
    for (int round = 0; round < 5; ++round) {
        const QString tag = QStringLiteral("r%1 ").arg(round);
        AddFromThread(tag, 37);
        // The last line of the round shows that the whole round has arrived. The bound first takes
        // effect in round 1, at 74 lines added.
        QTRY_VERIFY(LastLine(*view_).endsWith(tag + QStringLiteral("36")));
        QVERIFY(Lines(*view_) <= 50);
    }
    QCOMPARE(Lines(*view_), 50);
    // The oldest lines left whole: the first one is a whole stamped line.
    // 5 × 37 = 185 lines, the last 50 kept: line 135 is the 25th of round 3 (from 111).
    QVERIFY(view_->document()->firstBlock().text().endsWith(QStringLiteral("r3 24")));
}

// The session decides the bound (its setup, or DLN7W_LOG_LINES once): the window's view holds
// as many lines as the session hands over, whatever the environment says now.
void LogTest::windowsViewTakesTheSessionsBound() {
    qputenv("DLN7W_LOG_LINES", "900");
    dln7w::SessionSetup setup;
    setup.Journal.Folder = state_->Path() + "/window-journal";
    setup.ViewLines = 7;
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots(), setup);
    dln7w::MainWindow window(session);
    qunsetenv("DLN7W_LOG_LINES");
    QCOMPARE(window.findChild<LogView*>(QStringLiteral("mLog"))->maximumBlockCount(), 7);
}

void LogTest::scrolledUpOperatorKeepsTheirPlace() {
    MakeLog(400);
    // 380 lines fit under the bound of 400. The 80 added later make 460, so the oldest 60 leave,
    // and the line being read has to lie beyond those to survive.
    Fill(380);
    QScrollBar* bar = view_->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(view_->IsAtEnd());
    bar->setValue(150);
    QVERIFY(!view_->IsAtEnd());
    // Remembers the text at the top of the viewport rather than the scroll value, since the same
    // value can mean another line once older ones leave.
    const QString reading = view_->cursorForPosition(QPoint(2, 2)).block().text();
    // More lines than the bound: the oldest leave, the text being read stays where it is.
    AddFromThread(QStringLiteral("more "), 80);
    QTRY_COMPARE(LastLine(*view_).endsWith(QStringLiteral("more 79")), true);
    QCOMPARE(Lines(*view_), 400);
    QCOMPARE(view_->cursorForPosition(QPoint(2, 2)).block().text(), reading);
    QVERIFY(!view_->IsFollowing());
}

// A load test hands the view some seventy lines at a time; following, it shows the last few.
// The lines it jumps past are never shown, so none of them is laid out (shaping text is most of
// what a batch costs).
void LogTest::followedBatchLaysOutOnlyWhatIsShown() {
    Fill(100);
    QCoreApplication::processEvents();
    QVERIFY(view_->IsAtEnd());
    for (int i = 0; i < 70; ++i) log_->Add(QStringLiteral("batch ") + QString::number(i));
    log_->Flush();
    QCoreApplication::processEvents();  // drawn
    QVERIFY(LastLine(*view_).endsWith(QStringLiteral("batch 69")));
    QVERIFY(LastLineVisible(*view_));
    QVERIFY(view_->IsFollowing());
    const QTextBlock last = view_->document()->lastBlock();
    QVERIFY(last.layout()->lineCount() > 0);
    // The screen holds a few lines: the batch's first forty are far above it.
    QTextBlock block = view_->document()->findBlockByNumber(100);
    QVERIFY(block.text().endsWith(QStringLiteral("batch 0")));
    for (int i = 0; i < 40; ++i, block = block.next())
        QVERIFY2(block.layout()->lineCount() == 0, qPrintable(block.text()));
}

// The log's scroll bar paints its own background so that moving it repaints nothing beneath:
// in the window that is the very colour the group box and the frame leave there.
void LogTest::scrollBarFillChangesNoPixel() {
    dln7w::SessionSetup setup;
    setup.Journal.Folder = state_->Path() + "/window-journal";
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots(), setup);
    dln7w::MainWindow window(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 50; ++i) session.AddLog(QStringLiteral("line ") + QString::number(i));
    session.FlushLog();
    QScrollBar* bar = window.findChild<LogView*>(QStringLiteral("mLog"))->verticalScrollBar();
    QVERIFY(bar->autoFillBackground());
    const QImage filled = window.grab().toImage();
    bar->setAutoFillBackground(false);
    const QImage beneath = window.grab().toImage();
    QVERIFY(!filled.isNull());
    QCOMPARE(filled, beneath);
}

void LogTest::followingReturns_data() {
    QTest::addColumn<QString>("how");
    // These words select the branch in followingReturns; a word not matched there falls through to
    // the End key branch.
    QTest::newRow("Ctrl+End") << "ctrl-end";
    QTest::newRow("scroll bar dragged to the bottom") << "drag";
    QTest::newRow("wheel to the bottom") << "wheel";
    QTest::newRow("End in the last line") << "end";
}

void LogTest::followingReturns() {
    QFETCH(QString, how);
    Fill(300);
    QScrollBar* bar = view_->verticalScrollBar();
    view_->setFocus();
    // The operator scrolls up to read: new lines arrive out of sight.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(bar->value(), 0);
    AddFromThread(QStringLiteral("unseen "), 3);
    QTRY_VERIFY(LastLine(*view_).endsWith(QStringLiteral("unseen 2")));
    // 303 lines are below the bound, so nothing has left at the top and position 0 still shows the
    // first line.
    QCOMPARE(bar->value(), 0);
    QVERIFY(!LastLineVisible(*view_));

    if (how == QLatin1String("ctrl-end")) {
        QTest::keyClick(view_.get(), Qt::Key_End, Qt::ControlModifier);
    } else if (how == QLatin1String("drag")) {
        // Setting the position while the slider is held down goes through the same signals as a
        // drag with the mouse, unlike a plain setValue.
        bar->setSliderDown(true);
        bar->setSliderPosition(bar->maximum());
        bar->setSliderDown(false);
    } else if (how == QLatin1String("wheel")) {
        const QPoint at = view_->viewport()->rect().center();
        // One notch per event: -120 is 15 degrees in eighths of a degree, and negative scrolls
        // down. The limit of 200 ends the loop if the wheel doesn't move the bar.
        for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i) {
            QWheelEvent wheel(at, view_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view_->viewport(), &wheel);
        }
    } else {
        // Arrow down into the last line, then End in it.
        for (int i = 0; i < 400; ++i) QTest::keyClick(view_.get(), Qt::Key_Down);
        QTest::keyClick(view_.get(), Qt::Key_End);
    }
    QVERIFY(view_->IsAtEnd());
    // Twenty lines overrun a view 68 pixels high, so the last one is visible only if the view
    // follows. Three rounds show that following lasts beyond the first batch.
    for (int round = 0; round < 3; ++round) {
        const QString tag = QStringLiteral("seen %1-").arg(round);
        AddFromThread(tag, 20);
        QTRY_VERIFY(LastLine(*view_).endsWith(tag + QStringLiteral("19")));
        QVERIFY2(LastLineVisible(*view_), qPrintable(how));
    }
}

void LogTest::readingHoldsDuringAFlood_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("one wheel step up") << "wheel";
    QTest::newRow("the scroll bar's up arrow") << "arrow";
}

// The window's log is a few lines high: a step up leaves the last line partly in view, and
// the operator reads from there while the lines keep coming.
void LogTest::readingHoldsDuringAFlood() {
    QFETCH(QString, how);
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots());
    dln7w::MainWindow window(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = dln7w::test::Control<LogView>(window, "mLog");
    for (int i = 0; i < 300; ++i) session.AddLog(QStringLiteral("line ") + QString::number(i));
    std::atomic<int> added{0};
    // Declared after the session and the window, so its destructor stops and joins the thread
    // before they go, also when a failing check returns early.
    std::jthread flood([&session, &added](std::stop_token stop) {
        for (int i = 0; !stop.stop_requested(); ++i) {
            session.AddLog(QStringLiteral("flood ") + QString::number(i));
            added = i + 1;
            // A pause after every tenth line caps the flood at about 5000 lines a second, so the
            // event loop still gets its turn.
            if (i % 10 == 9)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QTRY_VERIFY(LastLine(*view).contains(QStringLiteral(": flood ")));
    // The view must be following at this point, or holding still later would prove nothing about
    // the step up.
    QVERIFY(view->IsFollowing());
    QScrollBar* bar = view->verticalScrollBar();
    if (how == QLatin1String("wheel")) {
        const QPoint at = view->viewport()->rect().center();
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
    } else {
        // The bar's own initStyleOption is protected, so the option is filled by hand for the
        // style to compute where the arrow lies.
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
        // A style may draw no arrows; the click would then land somewhere else on the bar.
        QVERIFY(!arrow.isEmpty());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrow.center());
    }
    const auto reading = [view] { return view->cursorForPosition(QPoint(2, 2)).block().text(); };
    const QString read = reading();
    const int before = added;
    QTest::qWait(1000);
    // Over 100 new lines within the second, so the text held its place under load and not because
    // the lines had stopped.
    QVERIFY2(added > before + 100, "the flood went on");
    QCOMPARE(reading(), read);
    QVERIFY(!view->IsFollowing());
}

// The standard entries in Russian, then the two that reach the journal file.
void LogTest::contextMenuReachesTheJournal() {
    // Asks the journal at the time of the call, so the menu gets the file name as it is then.
    // cleanup() destroys the view before the journal this reads.
    view_->SetJournalFileQuery([this] { return QString::fromStdString(journal_->CurrentFile()); });
    Fill(3);
    QVERIFY(journal_->WaitWritten(std::chrono::seconds(5)));
    QSignalSpy open(view_.get(), &LogView::OpenJournalRequested);
    QSignalSpy save(view_.get(), &LogView::SaveJournalRequested);
    QStringList texts;
    for (const char* pick : {"actOpenJournal", "actSaveJournal"}) {
        // Queued before the event is sent: the menu runs its own event loop inside sendEvent, and
        // the timer fires there while the menu is open.
        QTimer::singleShot(0, this, [&texts, pick] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            // Each round starts over, so the checks below see the entries of one menu rather than
            // two.
            texts.clear();
            for (QAction* a : menu->actions()) {
                if (!a->isSeparator())
                    texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
            }
            auto* action = menu->findChild<QAction*>(QString::fromLatin1(pick));
            QVERIFY(action != nullptr && action->isEnabled());
            // trigger() doesn't close the menu. close() ends its event loop and lets sendEvent
            // return.
            action->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                view_->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(view_->viewport(), &event);
    }
    QVERIFY2(texts.contains(QStringLiteral("Копировать")),
             qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.contains(QStringLiteral("Выделить всё")));
    QCOMPARE(texts.mid(texts.size() - 2), (QStringList{QStringLiteral("Открыть журнал"),
                                                       QStringLiteral("Сохранить журнал как…")}));
    // Both picks are done by now, so exactly one signal of each kind shows that neither entry set
    // off the other's.
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().first().toString(), QString::fromStdString(journal_->CurrentFile()));
    QCOMPARE(save.size(), 1);
}

// Works like the loop in contextMenuReachesTheJournal: a timer queued beforehand acts inside the
// open menu's event loop.
void LogTest::PickFromContextMenu(LogView& view, const char* name) {
    bool picked = false;
    QTimer::singleShot(0, this, [&picked, name] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY(action != nullptr && action->isEnabled());
        action->trigger();
        picked = true;
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view.viewport(), &event);
    // Checks inside the lambda leave only the lambda, so this flag is what tells the helper that
    // the entry was really triggered.
    QVERIFY(picked);
}

// No program on this machine opens files (an empty search path): the log says so, with the
// file, instead of nothing happening.
void LogTest::journalThatCannotBeOpenedIsTold() {
    const dln7w::test::TempDir noPrograms;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(noPrograms.Path()));
    // Puts the search path back on every way out, including a failed check, so later tests see the
    // real one. Declared before the session and the window, it runs after they are gone.
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    dln7w::ConsoleSession session(dln7w::test::IsolatedPortRoots());
    dln7w::MainWindow window(session);
    window.show();
    session.AddLog(u"x");
    // The menu entry needs a journal file to open, so the line has to be written first.
    QVERIFY(session.LogJournal().WaitWritten(std::chrono::seconds(5)));
    const QString file = QString::fromStdString(session.LogJournal().CurrentFile());
    QVERIFY(!file.isEmpty());
    PickFromContextMenu(*dln7w::test::Control<LogView>(window, "mLog"), "actOpenJournal");
    QCOMPARE(dln7w::test::LastMessage(window, session),
             QStringLiteral("Не удалось открыть журнал: ") + QDir::toNativeSeparators(file));
}

// A disk that hangs: the journal's writer is stuck in a write, yet the view takes every line
// and says once that the journal falls behind.
void LogTest::stalledJournalIsToldAndTheViewGoesOn() {
    int fds[2];
    QCOMPARE(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    dln7w::JournalSettings settings;
    settings.Folder = state_->Path() + "/stalled";
    settings.QueueBytes = 64 * 1024;
    settings.StopWait = std::chrono::milliseconds(50);
    const int stallOn = fds[1];
    settings.MakeStore = [stallOn] {
        return std::make_unique<dln7w::test::StallingJournalStore>(stallOn);
    };
    view_.reset();
    log_.reset();
    journal_ = std::make_unique<dln7w::Journal>(settings, nullptr);
    log_ = std::make_unique<ConsoleLog>(*owner_, journal_.get(), 100000);
    view_ = std::make_unique<LogView>(100000);
    connect(log_.get(), &ConsoleLog::LinesReady, view_.get(), &LogView::AppendLines);
    AddFromThread(QStringLiteral("line "), 5000);  // some 200 kB: past the journal's queue
    QTRY_VERIFY(LastLine(*view_).endsWith(QStringLiteral("line 4999")));
    const QString text = view_->toPlainText();
    const QString lagging = QString::fromStdString(
        dln7w::JournalNoticeText({dln7w::JournalNotice::Kind::Lagging, {}, 0, 0}));
    QCOMPARE(text.count(lagging), 1);
    QCOMPARE(Lines(*view_), 5001);
    close(fds[0]);  // the hung write fails; the writer can end
    journal_.reset();
    close(fds[1]);
}

QTEST_MAIN(LogTest)
#include "LogTest.moc"
