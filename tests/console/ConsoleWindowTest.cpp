// The program's window: the menu bar above a client area that is the main window, unchanged;
// items that need a connection follow it; the address assistant walked from the menu by
// keyboard over a pseudo-terminal.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "WindowTestSupport.h"
#include "commissioning/dialogs/AddressAssistantDialog.h"
#include "console/ConsoleMenus.h"
#include "console/ConsoleWindow.h"
#include "console/ExchangeWindow.h"
#include "console/LogView.h"
#include "console/MainWindow.h"
#include "session/ConsoleSession.h"
#include "support/Pty.h"

using namespace std::chrono_literals;

namespace dln7w {

namespace {

QAction* Item(QWidget& window, const char* name) {
    auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
    if (action == nullptr)
        qFatal("no item %s", name);
    return action;
}

// Every named widget of `client` with its place in the client area.
QMap<QString, QRect> Places(QWidget& client) {
    QMap<QString, QRect> places;
    for (QWidget* w : client.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            places.insert(w->objectName(), QRect(w->mapTo(&client, QPoint()), w->size()));
    }
    return places;
}

void Press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target != nullptr);
    QTest::keyClick(target, key);
}

}  // namespace

class ConsoleWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clientAreaIsTheMainWindowUnchanged();
    void menusInOrderWithMnemonics();
    void commissioningWaitsForAConnection();
    void exchangeWindowFromTheMenuAndTheLog();
    void addressAssistantFromTheMenuByKeyboard();

  private:
    void ConnectTo(int address);

    QTemporaryDir data_;
    std::unique_ptr<test::TempVirtualFolder> folder_;
    std::unique_ptr<test::PtyPair> pty_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<ConsoleWindow> w_;
};

void ConsoleWindowTest::initTestCase() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
}

void ConsoleWindowTest::init() {
    folder_ = std::make_unique<test::TempVirtualFolder>();
    pty_ = std::make_unique<test::PtyPair>();
    const int com = folder_->Register(*pty_);
    session_ = std::make_unique<ConsoleSession>(test::IsolatedPortRoots());
    w_ = std::make_unique<ConsoleWindow>(*session_);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    session_->SetPortNumber(com);
}

void ConsoleWindowTest::cleanup() {
    w_.reset();
    session_.reset();
    pty_.reset();
    folder_.reset();
}

void ConsoleWindowTest::ConnectTo(int address) {
    MainWindow& client = w_->Client();
    test::Control<QComboBox>(client, "cbAddress")->setCurrentIndex(address);
    QTest::mouseClick(test::Control<QPushButton>(client, "btnConnect"), Qt::LeftButton);
    QVERIFY(session_->Connected());
}

void ConsoleWindowTest::clientAreaIsTheMainWindowUnchanged() {
    MainWindow& client = w_->Client();
    const int menuHeight = w_->menuBar()->height();
    QVERIFY(menuHeight > 0);
    QCOMPARE(client.geometry(), QRect(0, menuHeight, 479, 363));
    QCOMPARE(w_->size(), QSize(479, 363 + menuHeight));
    QCOMPARE(w_->minimumSize(), w_->maximumSize());
    // The top-level window alone has a caption and a frame: no minimise or maximise box.
    QVERIFY(!(w_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w_->windowFlags() & Qt::WindowSystemMenuHint);
    // No blank before "[".
    QCOMPARE(w_->windowTitle(), QStringLiteral("Тест ДЛН-7W \"Тарвис\"[1.0.0.0]"));
    QVERIFY(client.windowTitle().isEmpty());

    ConsoleSession alone(test::IsolatedPortRoots());
    MainWindow standalone(alone);
    standalone.show();
    const QMap<QString, QRect> expected = Places(standalone);
    QVERIFY(expected.size() > 30);
    QCOMPARE(Places(client), expected);
}

void ConsoleWindowTest::menusInOrderWithMnemonics() {
    QStringList titles;
    for (QAction* a : w_->menuBar()->actions()) titles << a->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("&Файл"), QStringLiteral("&Наладка"),
                                  QStringLiteral("&Вид"), QStringLiteral("&Справка")}));
    QCOMPARE(Item(*w_, "actExchangeWindow")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QCOMPARE(Item(*w_, "actQuit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // "О программе": the version and both folders, as plain text.
    QString about;
    QTimer::singleShot(0, this, [&about] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        about = box->text();
        box->accept();
    });
    Item(*w_, "actAbout")->trigger();
    QVERIFY(about.contains(QStringLiteral("Версия 1.0.0.0")));
    QVERIFY(about.contains(
        QDir::toNativeSeparators(data_.filePath(QStringLiteral("dln7w-console/reports")))));
    QVERIFY(about.contains(QStringLiteral("Журнал: ")));
}

void ConsoleWindowTest::commissioningWaitsForAConnection() {
    const QString why = QString::fromUtf8(ConsoleMenus::NeedsConnectionText());
    for (const char* name : {"actAssignAddresses", "actCheckPanel"}) {
        QVERIFY(!Item(*w_, name)->isEnabled());
        QCOMPARE(Item(*w_, name)->toolTip(), why);
    }
    QVERIFY(Item(*w_, "actReports")->isEnabled());
    ConnectTo(5);
    QVERIFY(Item(*w_, "actAssignAddresses")->isEnabled());
    QVERIFY(Item(*w_, "actCheckPanel")->isEnabled());
    QTest::mouseClick(test::Control<QPushButton>(w_->Client(), "btnDisconnect"), Qt::LeftButton);
    QVERIFY(!Item(*w_, "actCheckPanel")->isEnabled());
}

void ConsoleWindowTest::exchangeWindowFromTheMenuAndTheLog() {
    ExchangeWindow& exchange = w_->Exchange();
    QVERIFY(!exchange.isVisible());
    Item(*w_, "actExchangeWindow")->trigger();
    QTRY_VERIFY(exchange.isVisible());
    QVERIFY(exchange.isWindow());
    exchange.close();
    auto* log = test::Control<LogView>(w_->Client(), "mLog");
    QTest::mouseDClick(log->viewport(), Qt::LeftButton);
    QTRY_VERIFY(exchange.isVisible());
}

void ConsoleWindowTest::addressAssistantFromTheMenuByKeyboard() {
    ConnectTo(5);
    Item(*w_, "actAssignAddresses")->trigger();
    auto* dialog = w_->findChild<AddressAssistantDialog*>();
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    dialog->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(dialog->findChild<QLineEdit*>("edNewAddress")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    Press(Qt::Key_Return);  // the panel at 5 is told its new address, then asked to show it
    QCOMPARE(test::HexOf(pty_->Read(10, 5s)),
             QString::fromStdString(FrameToHex(BuildFrame(5, CmdSetAddress, 7)) +
                                    FrameToHex(BuildFrame(7, CmdShowAddress, 0))));
    Press(Qt::Key_Return);  // it shows 7: the console follows the panel
    QCOMPARE(session_->TargetAddress(), uint8_t{7});
    QCOMPARE(test::Control<QComboBox>(w_->Client(), "cbAddress")->currentIndex(), 7);
    Press(Qt::Key_Escape);  // done: the report is saved, the dialog closes
    QTRY_VERIFY(!dialog->isVisible());
    const QDir reports(data_.filePath(QStringLiteral("dln7w-console/reports")));
    QCOMPARE(reports.entryList(QDir::Files).size(), 2);  // the page and its CSV
    QVERIFY(test::LogMessages(w_->Client(), *session_).join('\n').contains(reports.dirName()));

    // A link lost while the operator judges the next panel ends the session, its report kept.
    QTRY_VERIFY(w_->findChild<AddressAssistantDialog*>() == nullptr);
    Item(*w_, "actAssignAddresses")->trigger();
    QTRY_VERIFY(w_->findChild<AddressAssistantDialog*>() != nullptr);
    dialog = w_->findChild<AddressAssistantDialog*>();
    dialog->activateWindow();
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9"));
    Press(Qt::Key_Return);
    QCOMPARE(pty_->Read(10, 5s).size(), std::size_t{10});
    pty_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!session_->Connected(), 10000);
    QVERIFY(!Item(*w_, "actAssignAddresses")->isEnabled());
    QTRY_COMPARE(reports.entryList(QDir::Files).size(), 4);
    QVERIFY(test::LastMessage(w_->Client(), *session_).contains(QStringLiteral("потеряна связь")));
}

}  // namespace dln7w

QTEST_MAIN(dln7w::ConsoleWindowTest)
#include "ConsoleWindowTest.moc"
