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
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "WindowTestSupport.h"
#include "commissioning/Commissioning.h"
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

// A missing item ends the whole run through qFatal, so callers can use the result without a null
// check.
QAction* Item(QWidget& window, const char* name) {
    auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
    if (action == nullptr)
        qFatal("no item %s", name);
    return action;
}

// Every named widget of `client` with its place in the client area.
QMap<QString, QRect> Places(QWidget& client) {
    QMap<QString, QRect> places;
    // findChildren descends through all levels, so each position is mapped to the client area
    // instead of being read relative to the widget's direct parent. Names starting with qt_ belong
    // to Qt's own inner widgets and are left out.
    for (QWidget* w : client.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            places.insert(w->objectName(), QRect(w->mapTo(&client, QPoint()), w->size()));
    }
    return places;
}

// Sends the key to whichever widget has the focus, as a keyboard would, so a dialog that puts the
// focus in the wrong place fails the test.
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
    void exchangeWindowIsMadeOnFirstUseWithTheRunsTraffic();
    void addressAssistantFromTheMenuByKeyboard();

  private:
    void ConnectTo(int address);
    // "Назначение адресов" from the menu, once the last one closed; nullptr when it did not
    // come up with the focus in its address field.
    AddressAssistantDialog* OpenAssistant();

    QTemporaryDir data_;
    std::unique_ptr<test::TempVirtualFolder> folder_;
    std::unique_ptr<test::PtyPair> pty_;
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<ConsoleWindow> w_;
};

void ConsoleWindowTest::initTestCase() {
    // Set once before the first init(), so that the sessions and windows made there already find
    // the temporary folder and the reports land in it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
}

void ConsoleWindowTest::init() {
    folder_ = std::make_unique<test::TempVirtualFolder>();
    pty_ = std::make_unique<test::PtyPair>();
    const int com = folder_->Register(*pty_);
    session_ = std::make_unique<ConsoleSession>(test::IsolatedPortRoots());
    w_ = std::make_unique<ConsoleWindow>(*session_);
    QVERIFY(test::ShowStarted(*w_));
    session_->SetPortNumber(com);
}

// The reverse of the order in init(): the window refers to the session and the session may still
// have the port open. Resetting pty_ is harmless when a test has already dropped it to break the
// link.
void ConsoleWindowTest::cleanup() {
    w_.reset();
    session_.reset();
    pty_.reset();
    folder_.reset();
}

void ConsoleWindowTest::ConnectTo(int address) {
    MainWindow& client = w_->Client();
    // In this list the item index is the address itself: ConnectTo(5) picks item 5. The connection
    // is then made through the button, so the window's own handling is exercised too.
    test::Control<QComboBox>(client, "cbAddress")->setCurrentIndex(address);
    QTest::mouseClick(test::Control<QPushButton>(client, "btnConnect"), Qt::LeftButton);
    QVERIFY(session_->Connected());
}

AddressAssistantDialog* ConsoleWindowTest::OpenAssistant() {
    if (!QTest::qWaitFor([this] { return w_->findChild<AddressAssistantDialog*>() == nullptr; }))
        return nullptr;
    Item(*w_, "actAssignAddresses")->trigger();
    AddressAssistantDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] {
            dialog = w_->findChild<AddressAssistantDialog*>();
            return dialog != nullptr && dialog->isVisible();
        }))
        return nullptr;
    dialog->activateWindow();
    QWidget* field = dialog->findChild<QLineEdit*>("edNewAddress");
    return QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }) ? dialog
                                                                                     : nullptr;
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
    // Armed before the item is triggered, because trigger() returns only when the message box has
    // closed. The timer fires inside the box's own event loop, reads the text and closes it.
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
    // While disabled, both items give the reason in their tool tip. Reports need no connection and
    // stay enabled throughout.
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
    // Closing only hides this window: the same object is shown again by the double-click further
    // down.
    ExchangeWindow& exchange = w_->Exchange();
    QVERIFY(!exchange.isVisible());
    Item(*w_, "actExchangeWindow")->trigger();
    QTRY_VERIFY(exchange.isVisible());
    QVERIFY(exchange.isWindow());
    exchange.close();
    auto* log = test::Control<LogView>(w_->Client(), "mLog");
    // A scroll area receives its mouse events through the viewport, so the click goes there and
    // not to the log widget itself.
    QTest::mouseDClick(log->viewport(), Qt::LeftButton);
    QTRY_VERIFY(exchange.isVisible());
}

// Nothing of the exchange window is built before it is asked for; once opened it shows the
// traffic from before.
void ConsoleWindowTest::exchangeWindowIsMadeOnFirstUseWithTheRunsTraffic() {
    QVERIFY(w_->findChild<ExchangeWindow*>() == nullptr);
    ConnectTo(5);
    pty_->Write({0x6E, 0x05, 0x01, 0x2F, 0x5D});
    QTRY_VERIFY(!test::LogMessages(w_->Client(), *session_)
                     .filter(QStringLiteral("Ответ устройства: 6E 05 01 2F 5D"))
                     .isEmpty());
    QVERIFY(w_->findChild<ExchangeWindow*>() == nullptr);
    QTest::keyClick(w_.get(), Qt::Key_L, Qt::ControlModifier);
    auto* exchange = w_->findChild<ExchangeWindow*>();
    QVERIFY(exchange != nullptr);
    QTRY_VERIFY(exchange->isVisible());
    auto* table = test::Control<QTableView>(*exchange, "tvExchange");
    QStringList meanings;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        meanings << table->model()->index(row, 3).data().toString();
    QVERIFY2(meanings.contains(QStringLiteral("—— Подключено к COM241 ——")),
             qPrintable(meanings.join(QLatin1Char('|'))));
    QVERIFY(meanings.contains(QStringLiteral("05 (5) · зелёный · 188 · сумма верна")));
    QCOMPARE(&w_->Exchange(), exchange);
}

void ConsoleWindowTest::addressAssistantFromTheMenuByKeyboard() {
    // Connected to a new panel at its factory address 00.
    ConnectTo(0);
    const QDir reports(data_.filePath(QStringLiteral("dln7w-console/reports")));
    AddressAssistantDialog* dialog = OpenAssistant();
    QVERIFY(dialog != nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    Press(Qt::Key_Return);  // every panel at 00 hears it: one attached?
    Press(Qt::Key_Return);  // yes: the panel at 00 is told its new address, then to show it
    QCOMPARE(test::HexOf(pty_->Read(10, 5s)),
             QString::fromStdString(FrameToHex(BuildFrame(0, CmdSetAddress, 1)) +
                                    FrameToHex(BuildFrame(1, CmdShowAddress, 0))));
    Press(Qt::Key_Return);  // it shows 1: the console follows the panel
    QCOMPARE(session_->TargetAddress(), uint8_t{1});
    QCOMPARE(test::Control<QComboBox>(w_->Client(), "cbAddress")->currentIndex(), 1);
    Press(Qt::Key_Escape);  // done for now: the sheet is saved, the dialog closes
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(reports.entryList(QDir::Files).size(), 2);  // the sheet's page and its CSV
    QVERIFY(test::LogMessages(w_->Client(), *session_).join('\n').contains(reports.dirName()));

    // Reopened with the console at the followed panel: the next new panel is still at 00, and
    // the first one is never readdressed again.
    dialog = OpenAssistant();
    QVERIFY(dialog != nullptr);
    Press(Qt::Key_Return);  // 2, as proposed
    Press(Qt::Key_Return);
    QCOMPARE(test::HexOf(pty_->Read(10, 5s)),
             QString::fromStdString(FrameToHex(BuildFrame(0, CmdSetAddress, 2)) +
                                    FrameToHex(BuildFrame(2, CmdShowAddress, 0))));
    // A link lost while the operator judges the panel ends the work, its sheet kept and marked.
    pty_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!session_->Connected(), 10000);
    QVERIFY(!Item(*w_, "actAssignAddresses")->isEnabled());
    const BusSheet& sheet = session_->CommissioningJobs().Work().Sheet();
    QCOMPARE(sheet.Panels.size(), std::size_t{2});
    QCOMPARE(sheet.Panels[1].Addressed, Addressing::Unconfirmed);
    QCOMPARE(sheet.Interruption, QStringLiteral("потеряна связь"));
    QCOMPARE(reports.entryList(QDir::Files).size(), 2);  // the same sheet, replaced
    QVERIFY(test::LastMessage(w_->Client(), *session_).contains(QStringLiteral("потеряна связь")));
}

}  // namespace dln7w

QTEST_MAIN(dln7w::ConsoleWindowTest)
#include "ConsoleWindowTest.moc"
