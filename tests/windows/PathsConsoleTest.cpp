// The console for a user whose profile folder is named in Cyrillic: every place where a path
// crosses into the system, with Cyrillic in it. The journal of a session started there, its
// copy ("Сохранить журнал как…"), the reports and a report saved elsewhere ("Сохранить как…"),
// the exchange window's CSV export, and a folder or file handed to the desktop to open.

#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

#include "commissioning/ReportArchive.h"
#include "commissioning/dialogs/DialogSupport.h"
#include "console/ExchangeWindow.h"
#include "console/MainWindow.h"
#include "console/WindowTestSupport.h"
#include "journal/Journal.h"
#include "session/ConsoleSession.h"
#include "texts/OperatorTexts.h"

using dln7w::ConsoleSession;
using dln7w::MainWindow;

namespace {

// This run's profile folder, as the system names it.
QString Profile() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    return QDir::fromNativeSeparators(QString::fromWCharArray(temp)) +
           QStringLiteral("Оператор Щукин-%1").arg(GetCurrentProcessId());
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

class PathsConsoleTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void journalOfASessionStartedThere();
    void reportsKeptAndSavedElsewhere();
    void exchangeWindowExportsThere();
    void desktopOpensWhatIsThere();

  private:
    QString profile_ = Profile();
    QString local_ = profile_ + QStringLiteral("/AppData/Local");
};

void PathsConsoleTest::initTestCase() {
    QVERIFY(QDir().mkpath(local_));
    // Through the C library, as a process started with it would have it.
    QCOMPARE(_wputenv_s(L"LOCALAPPDATA", reinterpret_cast<const wchar_t*>(Native(local_).utf16())),
             0);
}

void PathsConsoleTest::cleanupTestCase() {
    QDir(profile_).removeRecursively();
}

void PathsConsoleTest::journalOfASessionStartedThere() {
    const QString folder = Native(local_ + QStringLiteral("/dln7w-console"));
    auto session = std::make_unique<ConsoleSession>(dln7w::SystemPortRoots());
    auto window = std::make_unique<MainWindow>(*session);
    QVERIFY(dln7w::test::ShowStarted(*window));
    dln7w::Journal& journal = session->LogJournal();
    QVERIFY(journal.WaitWritten(std::chrono::seconds(10)));
    const QString file = Native(QString::fromStdString(journal.CurrentFile()));
    QVERIFY2(file.startsWith(folder + QStringLiteral("\\")), qPrintable(file));
    QVERIFY2(QFile::exists(file), qPrintable(file));
    const std::optional<dln7w::JournalNotice> trouble = journal.Trouble();
    QVERIFY2(!trouble, trouble ? dln7w::JournalNoticeText(*trouble).c_str() : "");

    const QString copy = Native(profile_ + QStringLiteral("/журнал за смену.log"));
    journal.SaveCopy(copy.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 10000);
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("Нет доступных COM-портов!"));
    window.reset();
    session.reset();
}

void PathsConsoleTest::reportsKeptAndSavedElsewhere() {
    dln7w::Report report;
    report.Title = QStringLiteral("Проверка табло 12");
    report.Started = QDateTime::currentDateTime();
    report.Ended = report.Started;
    report.Operator = QStringLiteral("Щукин");
    report.PanelAddress = 12;
    dln7w::ReportArchive archive;
    QCOMPARE(archive.Folder(), Native(local_ + QStringLiteral("/dln7w-console/reports")));
    const dln7w::SavedReport kept = archive.Save(report);
    QVERIFY2(kept.Saved, qPrintable(kept.Error));
    QVERIFY2(QFile::exists(kept.HtmlPath) && QFile::exists(kept.CsvPath),
             qPrintable(kept.HtmlPath));
    QCOMPARE(archive.List().size(), std::size_t{1});

    const QString elsewhere = Native(profile_ + QStringLiteral("/Отчёты/табло 12.html"));
    QVERIFY(QDir().mkpath(profile_ + QStringLiteral("/Отчёты")));
    const dln7w::SavedReport copy = archive.SaveAs(report, elsewhere);
    QVERIFY2(copy.Saved, qPrintable(copy.Error));
    QVERIFY(QFile::exists(elsewhere));
    QVERIFY(QFile::exists(Native(profile_ + QStringLiteral("/Отчёты/табло 12.csv"))));
}

void PathsConsoleTest::exchangeWindowExportsThere() {
    dln7w::ExchangeWindow window(100);
    const QString csv = Native(profile_ + QStringLiteral("/обмен с табло.csv"));
    QVERIFY(window.ExportCsvTo(csv));
    QFile written(csv);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().startsWith("\xEF\xBB\xBF"));  // the byte order mark
}

// The desktop is handed the path as the system spells it: what is there opens, what is not
// there does not (a path spoilt on its way would fail either way).
void PathsConsoleTest::desktopOpensWhatIsThere() {
    const QString folder = Native(profile_ + QStringLiteral("/Отчёты"));
    QVERIFY(QDir().mkpath(folder));
    QObject owner;
    bool refused = false;
    dln7w::OpenWithDesktop(folder, &owner, [&refused] { refused = true; });
    QVERIFY(!refused);
    // The shell answers at once here, so a refusal is told before the call returns.
    dln7w::OpenWithDesktop(Native(profile_ + QStringLiteral("/Нет такой папки")), &owner,
                           [&refused] { refused = true; });
    QVERIFY(refused);
}

QTEST_MAIN(PathsConsoleTest)
#include "PathsConsoleTest.moc"
