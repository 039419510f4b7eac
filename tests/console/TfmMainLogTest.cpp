// The log: line format, lines handed over from other threads, batching and scroll position.

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <thread>

#include "ConsoleTestSupport.h"
#include "console/LogLine.h"
#include "console/LogQueue.h"
#include "console/QtOwnerQueue.h"
#include "console/TfmMain.h"

using dln7w::TfmMain;
using dln7w::test::LogMessages;

// Follows log lines from the caller to the text widget: their format, the queue between threads,
// and the scroll bar. A line added on the window's thread appears at once, while one from another
// thread waits until the event loop turns or an owner line takes it along. LogQueue and
// QtOwnerQueue are also tested on their own. Tests that need waiting lines use AddFromThread and
// then choose when to turn the event loop.
class TfmMainLogTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void currentTimeStamp();
    void queueBatches();
    void ownerQueueKeepsEachSendersOrder();
    void ownerQueueDropsWhatIsLeftAtDestruction();
    void ownerLinesAppearAtOnce();
    void linesFromAnotherThreadKeepTheirOrder();
    void ownerLineQueuesBehindEarlierLines();
    void clearDropsQueuedLines();
    void scrolledUpOperatorKeepsTheirPlace();
    void logAtTheEndFollowsNewLines();

  private:
    // Hands `count` lines "<prefix><n>" to the log from a thread of its own.
    void AddFromThread(const QString& prefix, int count) {
        std::thread producer([this, prefix, count] {
            for (int i = 0; i < count; ++i) w_->AddLog(prefix + QString::number(i));
        });
        // Joining does not turn the event loop, so on return all the lines have been handed over
        // and none has been drained by this call.
        producer.join();
    }
    // An empty document still has one block, so the block count alone would give 1 for an empty
    // log.
    int Lines() const { return w_->mLog->document()->isEmpty() ? 0 : w_->mLog->blockCount(); }

    std::unique_ptr<TfmMain> w_;
};

void TfmMainLogTest::init() {
    w_ = std::make_unique<TfmMain>();
    w_->show();
    w_->mLog->clear();  // the show event's "no ports" line
}

void TfmMainLogTest::cleanup() {
    w_.reset();
}

// The rows are chosen to show a lost zero or a twelve-hour clock: day 5 must give 05, hour 0 must
// give 00 and hour 23 must stay 23.
void TfmMainLogTest::lineFormat_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("line");
    QTest::newRow("padded") << 2024 << 8 << 5 << 14 << 7 << 31
                            << "05.08.2024 14:07:31: Подключено к COM3";
    QTest::newRow("midnight") << 2026 << 12 << 31 << 0 << 0 << 0
                              << "31.12.2026 00:00:00: Подключено к COM3";
    QTest::newRow("24-hour") << 1999 << 1 << 9 << 23 << 59 << 9
                             << "09.01.1999 23:59:09: Подключено к COM3";
}

void TfmMainLogTest::lineFormat() {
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

void TfmMainLogTest::currentTimeStamp() {
    // The second may change while the line is being made, so the clock is read on both sides and
    // either reading may match.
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

void TfmMainLogTest::queueBatches() {
    dln7w::LogQueue queue;
    QVERIFY(queue.Push(QStringLiteral("a")));   // first line: schedule a drain
    QVERIFY(!queue.Push(QStringLiteral("b")));  // already scheduled
    QVERIFY(!queue.Push(QStringLiteral("c")));
    // Takes two of the three lines, joined by a line break with none at the end. The c stays
    // behind, so more is true.
    auto batch = queue.Take(2);
    QCOMPARE(batch.text, QStringLiteral("a\nb"));
    QCOMPARE(batch.lines, std::size_t{2});
    QVERIFY(batch.more);
    QVERIFY(!queue.Push(QStringLiteral("d")));  // still scheduled: the rest is pending
    // The limit is above what is left: c and d come out together, and more turns false.
    batch = queue.Take(10);
    QCOMPARE(batch.text, QStringLiteral("c\nd"));
    QVERIFY(!batch.more);
    QVERIFY(queue.Push(QStringLiteral("e")));  // drained: the next line schedules again
    // After a clear, a drain that was already scheduled still comes, so Take has to cope with an
    // empty queue.
    queue.Clear();
    batch = queue.Take(10);
    QCOMPARE(batch.lines, std::size_t{0});
    QVERIFY(!batch.more);
}

void TfmMainLogTest::ownerQueueKeepsEachSendersOrder() {
    dln7w::QtOwnerQueue queue;
    constexpr int perSender = 2000;
    std::vector<std::pair<int, int>> ran;  // (sender, n), touched on this thread only
    bool offThread = false;
    // The queue is made on this thread, so its closures must run here and not on the senders'
    // threads.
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
    // Both senders finish before the event loop turns, so the queue has to hold all 4000 closures
    // at once.
    a.join();
    b.join();
    QTRY_COMPARE(ran.size(), std::size_t{2 * perSender});
    QVERIFY(!offThread);
    int next[2] = {0, 0};
    // next[sender] is the number due from that sender. The two senders may interleave in any way,
    // but each one's numbers must run 0, 1, 2 without a gap.
    for (const auto& [sender, n] : ran) QCOMPARE(n, next[sender]++);
    // A closure that posts again runs on a later turn, not inside the same drain.
    int second = 0;
    queue.Post([&] { queue.Post([&] { ++second; }); });
    // This turn runs the outer closure, which only posts the inner one, so second is still 0.
    QCoreApplication::processEvents();
    QCOMPARE(second, 0);
    QTRY_COMPARE(second, 1);
}

void TfmMainLogTest::ownerQueueDropsWhatIsLeftAtDestruction() {
    // The use count tells whether the closure still exists: one owner here and one in the
    // closure's copy make 2.
    auto alive = std::make_shared<int>(0);
    bool ran = false;
    {
        dln7w::QtOwnerQueue queue;
        queue.Post([&ran, alive] { ran = true; });
        QCOMPARE(alive.use_count(), 2);
    }
    QCOMPARE(alive.use_count(), 1);  // the closure was released with the queue
    // Gives anything still posted for the destroyed queue a chance to run, so that the next check
    // proves something.
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void TfmMainLogTest::ownerLinesAppearAtOnce() {
    w_->AddLog(QStringLiteral("first"));
    w_->AddLog(QStringLiteral("second"));
    // A plain QCOMPARE on purpose: QTRY_COMPARE could turn the event loop and hide a line that
    // came late.
    QCOMPARE(LogMessages(*w_), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

void TfmMainLogTest::linesFromAnotherThreadKeepTheirOrder() {
    constexpr int count = 10000;  // more than one batch
    // The window drains while the thread is still handing lines over.
    std::jthread producer([this] {
        for (int i = 0; i < count; ++i) w_->AddLog(QStringLiteral("line ") + QString::number(i));
    });
    // A failed check returns from the test early; the jthread still joins its thread then, where a
    // plain std::thread would end the program.
    QTRY_COMPARE(Lines(), count);
    const QStringList messages = LogMessages(*w_);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(messages[i], QStringLiteral("line ") + QString::number(i));
    }
}

void TfmMainLogTest::ownerLineQueuesBehindEarlierLines() {
    AddFromThread(QStringLiteral("timer "), 3);
    QCOMPARE(Lines(), 0);  // handed over, not yet appended: the event loop has not turned
    // An owner line first takes out what is waiting. Otherwise it would land above the timer lines
    // that were handed over before it.
    w_->AddLog(QStringLiteral("owner"));
    QCOMPARE(LogMessages(*w_), (QStringList{QStringLiteral("timer 0"), QStringLiteral("timer 1"),
                                            QStringLiteral("timer 2"), QStringLiteral("owner")}));
    QCoreApplication::processEvents();  // the drain posted for the timer lines finds nothing
    QCOMPARE(Lines(), 4);
}

void TfmMainLogTest::clearDropsQueuedLines() {
    AddFromThread(QStringLiteral("old "), 5);
    // The five lines are still queued here, so clearing the widget alone would let them turn up
    // afterwards.
    w_->btnDisconnectClick();  // clears the log, then disconnects (not connected: no line)
    QCoreApplication::processEvents();
    QCOMPARE(Lines(), 0);
    // Fails if the clear leaves the queue counting a drain as scheduled when none will come.
    AddFromThread(QStringLiteral("new "), 1);
    QTRY_COMPARE(LogMessages(*w_), QStringList{QStringLiteral("new 0")});
}

void TfmMainLogTest::scrolledUpOperatorKeepsTheirPlace() {
    for (int i = 0; i < 300; ++i) w_->AddLog(QString::number(i));
    QScrollBar* bar = w_->mLog->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // Moves away from the end, as an operator reading older lines would.
    bar->setValue(10);
    const int maximum = bar->maximum();
    AddFromThread(QStringLiteral("more "), 50);
    QTRY_COMPARE(Lines(), 350);
    QVERIFY(bar->maximum() > maximum);
    QCOMPARE(bar->value(), 10);
    // The batch above came through the queue; this line is appended directly, and that path must
    // keep the position too.
    w_->AddLog(QStringLiteral("owner"));
    QCOMPARE(bar->value(), 10);
}

void TfmMainLogTest::logAtTheEndFollowsNewLines() {
    for (int i = 0; i < 300; ++i) w_->AddLog(QString::number(i));
    QScrollBar* bar = w_->mLog->verticalScrollBar();
    // Taken before the new lines, so that the later check shows the range really grew.
    const int maximum = bar->maximum();
    AddFromThread(QStringLiteral("more "), 50);
    QTRY_COMPARE(Lines(), 350);
    QVERIFY(bar->maximum() > maximum);
    // Compared with the new maximum: a bar that stayed at the old end would fail.
    QCOMPARE(bar->value(), bar->maximum());
}

QTEST_MAIN(TfmMainLogTest)
#include "TfmMainLogTest.moc"
