// The commissioning jobs as the session owns them, without a window: the session follows a
// panel its address assistant readdressed and says so, and ends the assistants' work itself
// when the link goes.

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

#include "commissioning/Commissioning.h"
#include "session/ConsoleSession.h"
#include "session/SessionTestSupport.h"
#include "support/Pty.h"

using namespace std::chrono_literals;

namespace dln7w {

using test::HexOf;

class SessionCommissioningTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void sessionFollowsAReaddressedPanel();
    void lostLinkEndsTheWorkInProgress();

  private:
    QString Wire(std::size_t frames) { return HexOf(pty_->Read(5 * frames, 5s)); }

    std::unique_ptr<test::TempVirtualFolder> folder_;
    std::unique_ptr<test::PtyPair> pty_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<test::LogRecorder> log_;
};

void SessionCommissioningTest::init() {
    folder_ = std::make_unique<test::TempVirtualFolder>();
    pty_ = std::make_unique<test::PtyPair>();
    session_ = std::make_unique<ConsoleSession>(test::IsolatedPortRoots());
    log_ = std::make_unique<test::LogRecorder>(*session_);
    session_->SetPortNumber(folder_->Register(*pty_));
}

void SessionCommissioningTest::cleanup() {
    log_.reset();
    session_.reset();
    pty_.reset();
    folder_.reset();
}

void SessionCommissioningTest::sessionFollowsAReaddressedPanel() {
    // Connected to the new panel at the factory address 00.
    QVERIFY(session_->Connect(0));
    QSignalSpy target(session_.get(), &ConsoleSession::TargetChanged);
    AddressAssistant& assistant = session_->CommissioningJobs().Addresses();
    assistant.Begin();
    QCOMPARE(assistant.Submit(QString(), QStringLiteral("7")), QString());
    assistant.Answer(true);  // one panel at 00
    // 00 → 7: word 7·64 + 12 = 0x01CC; 6E+00+CC+01 = 0x13B, checksum 0xC5. Then "show address"
    // to 7.
    QCOMPARE(Wire(2), QStringLiteral("6E 00 CC 01 C5 6E 07 30 00 5B "));
    assistant.Answer(true);
    QCOMPARE(session_->TargetAddress(), uint8_t{7});
    QCOMPARE(target.size(), 1);
    QCOMPARE(target.at(0).at(0).value<uint8_t>(), uint8_t{7});
    QVERIFY(log_->Messages().contains(QStringLiteral("Подключено к табло с адресом 07 (07)")));

    // Begun again, as a reopened dialog does: the next new panel is still at 00, never at the
    // address the session followed.
    assistant.Finish();
    assistant.Begin();
    QCOMPARE(assistant.Submit(QString(), QStringLiteral("8")), QString());
    assistant.Answer(true);
    QCOMPARE(Wire(2).left(6), QStringLiteral("6E 00 "));
}

void SessionCommissioningTest::lostLinkEndsTheWorkInProgress() {
    QVERIFY(session_->Connect(BroadcastAddress));
    PanelCheck& check = session_->CommissioningJobs().Check();
    QCOMPARE(check.Start(3), QString());
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Step);
    pty_->CloseMaster();
    QTRY_VERIFY(!session_->Connected());
    QCOMPARE(check.CurrentStage(), PanelCheck::Stage::Ended);
    QVERIFY(!check.LastReport().Complete);
    QVERIFY(log_->Last().startsWith(QStringLiteral("Проверка табло 03 прервана (потеряна связь)")));
}

}  // namespace dln7w

QTEST_GUILESS_MAIN(dln7w::SessionCommissioningTest)
#include "SessionCommissioningTest.moc"
