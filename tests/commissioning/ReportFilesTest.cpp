// Commissioning reports: what the CSV and the HTML page hold, and how the pair is kept on
// disk (private folder and files, no planted link followed, a failed write told and cleaned
// up, a copy elsewhere from memory, the listing).

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <optional>

#include "commissioning/BusSheet.h"
#include "commissioning/CsvText.h"
#include "commissioning/ReportArchive.h"

namespace dln7w {
namespace {

// The expected file names and times below are worked out from this moment: 10:33:38 gives the stem
// "2026-12-14_10-33-38", and rows at 2 and 7 seconds read 10:33:40 and 10:33:45.
const QDateTime Start(QDate(2026, 12, 14), QTime(10, 33, 38));

// The common sample has one passed and one failed row, in that order, and carries quotes, a
// semicolon and HTML tags in its texts to try the escaping of both formats. Several tests compare
// against its exact content, so a changed value here has to be changed there too.
Report ShortCheck() {
    Report r;
    r.Title = QStringLiteral("Проверка табло 05");
    r.Started = Start;
    // 125 seconds are 2 minutes and 5 seconds, shown as "2 мин 05 с" with the seconds padded to
    // two digits.
    r.Ended = Start.addSecs(125);
    r.Operator = QStringLiteral("operator");
    r.Port = QStringLiteral("COM241");
    r.Address = QStringLiteral("05 (05)");
    // The number goes into the file name as three digits, "check-005", while the text in Address
    // is what the report prints.
    r.PanelAddress = 5;
    r.ConsoleVersion = QStringLiteral("1.0.0.0");
    r.Firmware = QStringLiteral("<b>1.0</b>");
    r.Result = QStringLiteral("1 из 2 шагов без замечаний, с дефектами: 1");
    r.Verdict = QStringLiteral("не годен");
    r.Rows = {
        {Start.addSecs(2), QStringLiteral("05 (05)"), QStringLiteral("1. Все сегменты зелёным"),
         QStringLiteral("горят все"), RowOutcome::Passed, QStringLiteral("как ожидалось"),
         QString()},
        {Start.addSecs(7), QStringLiteral("05 (05)"), QStringLiteral("2. Все сегменты красным"),
         QStringLiteral("горят все"), RowOutcome::Failed, QStringLiteral("дефект"),
         QStringLiteral("он сказал \"нет\"; <script>alert(1)</script>")}};
    return r;
}

// lstat looks at the entry itself, so a link is not mistaken for its target. A missing path gives
// 0, which matches none of the expected modes. The mask drops the file type and keeps the
// permission bits.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file that can't be opened reads as empty, so a comparison with a real report fails instead of
// passing.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the one
// of the same name. Each run, also each row of a table, starts with init and so with an empty
// folder; the tests share no files.
class ReportFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void csvRows();
    void csvCellsNeverBecomeFormulas_data();
    void csvCellsNeverBecomeFormulas();
    void controlsNeverReachTheFiles_data();
    void controlsNeverReachTheFiles();
    void htmlPage();
    void savedPairIsPrivate();
    void plantedLinksAreNotFollowed();
    void linkAboveTheFolderIsRefused_data();
    void linkAboveTheFolderIsRefused();
    void failedWriteIsToldAndLeavesNothing();
    void listingNewestFirst();
    void defaultFolder_data();
    void defaultFolder();

  private:
    // Optional, because a temporary folder can't be assigned anew: emplace destroys the old one,
    // which removes it from disk, and builds the next in its place.
    std::optional<QTemporaryDir> dir_;
    // None of the levels below the temporary folder exist at first, so a test that does not make
    // them itself also tests that Save creates them.
    QString Folder() const { return dir_->filePath(QStringLiteral("data/dln7w-console/reports")); }
};

void ReportFilesTest::init() {
    dir_.emplace();
}

// Compares the whole text, so the order of the header fields, the empty line before the table and
// the quoting are all fixed here. An empty note stays as a pair of quotes, and a quote inside a
// cell is doubled.
void ReportFilesTest::csvRows() {
    const QString expected =
        "\"Отчёт\"\t\"Проверка табло 05\"\r\n"
        "\"Дата\"\t\"14.12.2026 10:33:38\"\r\n"
        "\"Оператор\"\t\"operator\"\r\n"
        "\"Версия консоли\"\t\"1.0.0.0\"\r\n"
        "\"Порт\"\t\"COM241\"\r\n"
        "\"Адрес\"\t\"05 (05)\"\r\n"
        "\"Версия прошивки\"\t\"<b>1.0</b>\"\r\n"
        "\"Длительность\"\t\"2 мин 05 с\"\r\n"
        "\"Результат\"\t\"1 из 2 шагов без замечаний, с дефектами: 1\"\r\n"
        "\"Итог\"\t\"не годен\"\r\n"
        "\r\n"
        "\"Время\"\t\"Адрес\"\t\"Шаг\"\t\"Ожидается\"\t\"Оценка\"\t\"Примечание\"\r\n"
        "\"14.12.2026 10:33:40\"\t\"05 (05)\"\t\"1. Все сегменты зелёным\"\t\"горят все\"\t"
        "\"как ожидалось\"\t\"\"\r\n"
        "\"14.12.2026 10:33:45\"\t\"05 (05)\"\t\"2. Все сегменты красным\"\t\"горят все\"\t"
        "\"дефект\"\t\"он сказал \"\"нет\"\"; <script>alert(1)</script>\"\r\n";
    const QByteArray csv = ReportCsv(ShortCheck());
    // UTF-16 after its byte order mark: a spreadsheet of any language takes it as Unicode text
    // in columns split at the tabs.
    QVERIFY(csv.startsWith("\xFF\xFE"));
    // Each unit takes two bytes. The pointer steps over the mark and the length leaves it out: a
    // file of 100 bytes has 50 units, of which 49 are text. The units are read in the byte order
    // of the machine, which has to be little-endian like the mark.
    QCOMPARE(csv.size() % 2, 0);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(csv.constData()) + 1,
                                csv.size() / 2 - 1),
             expected);
}

// A cell that begins with one of the four signs gets an apostrophe in front, so that a spreadsheet
// takes it as text. The same sign further inside changes nothing.
void ReportFilesTest::csvCellsNeverBecomeFormulas_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QByteArray>("cell");
    // Both rules meet here: the apostrophe goes before the sign, inside the outer quotes, and the
    // quotes of the formula itself are doubled.
    QTest::newRow("equals") << "=HYPERLINK(\"http://x\")"
                            << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
    QTest::newRow("plus") << "+7" << QByteArray("\"'+7\"");
    QTest::newRow("minus") << "-2+3" << QByteArray("\"'-2+3\"");
    QTest::newRow("at") << "@SUM(A1)" << QByteArray("\"'@SUM(A1)\"");
    // A tab in front is a control character: it never reaches the file, so neither does the
    // formula behind it.
    QTest::newRow("tab") << "\t=1" << QByteArray("\"?=1\"");
    QTest::newRow("sign inside") << "a=b-c" << QByteArray("\"a=b-c\"");
    // A line break inside a cell is kept as it is; the quotes around the cell hold it together.
    QTest::newRow("line break") << "две\nстроки" << QByteArray("\"две\nстроки\"");
}

// The note is the last column and only one row is left, so the file must end with this cell. The
// tab in front of it in the comparison makes the match cover the whole cell: an extra character
// before the opening quote would fail.
void ReportFilesTest::csvCellsNeverBecomeFormulas() {
    QFETCH(QString, note);
    QFETCH(QByteArray, cell);
    Report r = ShortCheck();
    r.Rows.resize(1);
    r.Rows[0].Note = note;
    const QString csv = CsvFileText(ReportCsv(r));
    QVERIFY2(csv.endsWith(u'\t' + QString::fromUtf8(cell) + QStringLiteral("\r\n")),
             qPrintable(csv));
}

// Each hidden character is replaced by one question mark, so the length stays and a reader sees
// that something was there. The eight direction marks in a row give eight question marks.
void ReportFilesTest::controlsNeverReachTheFiles_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");  // what every field of both files holds instead
    // Only the escape character itself is replaced. The rest of the sequence is ordinary text and
    // stays.
    QTest::newRow("escape sequence") << QStringLiteral("a\x1b[31mb") << QStringLiteral("a?[31mb");
    QTest::newRow("bell") << QStringLiteral("звонок\a") << QStringLiteral("звонок?");
    QTest::newRow("right-to-left override")
        << QStringLiteral("1.0\u202E0.2") << QStringLiteral("1.0?0.2");
    QTest::newRow("embeddings and isolates")
        << QStringLiteral("\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x")
        << QStringLiteral("????????x");
    QTest::newRow("C1 controls and DEL")
        << QStringLiteral("a\u0085b\u009Bc\u007Fd") << QStringLiteral("a?b?c?d");
    // The length is given because the text holds a NUL, at which reading would otherwise stop:
    // seven units, the last being the "d" after it.
    QTest::newRow("tab, carriage return, NUL")
        << QString::fromUtf16(u"a\tb\rc\0d", 7) << QStringLiteral("a?b?c?d");
    // Half of a surrogate pair can't be written in a literal, so it is built from its code. The
    // railway sign in the last row is a complete pair and has to stay.
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) + QStringLiteral("x") << QStringLiteral("?x");
    // What a reader needs stays: other scripts, a character beyond the first plane.
    QTest::newRow("plain text") << QStringLiteral("Платформа 2, север 🚉")
                                << QStringLiteral("Платформа 2, север 🚉");
}

// Puts the same text into every listed field of the report and its rows, then checks both files
// twice: no hidden character is left anywhere, and the replaced text is really there.
void ReportFilesTest::controlsNeverReachTheFiles() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Report r = ShortCheck();
    for (QString* field : {&r.Title, &r.Operator, &r.Port, &r.Address, &r.Firmware, &r.Result})
        *field = typed;
    for (ReportRow& row : r.Rows) {
        for (QString* field : {&row.Address, &row.Step, &row.Expected, &row.Verdict, &row.Note})
            *field = typed;
    }
    // The CSV cell by cell: its tabs and line ends are its own.
    QString cells;
    // Parsing the file back into cells takes away the separators, so a tab found afterwards must
    // come from a field.
    for (const CsvRow& row : CsvRows(CsvFileText(ReportCsv(r)), u'\t'))
        cells += row.Cells.join(u' ');
    const QString html = QString::fromUtf8(ReportHtml(r));
    for (const QString& file : {cells, html}) {
        for (const QChar c : file) {
            const char16_t u = c.unicode();
            // Four ranges count as hidden: the controls below 0x20, DEL with the C1 controls, and
            // the two blocks of direction marks. Line feed and carriage return are let through
            // because the page has its own line ends; that a typed carriage return is replaced
            // shows in the comparisons below, as does the lone surrogate.
            const bool hidden = (u < 0x20 && u != u'\n' && u != u'\r') ||
                                (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) ||
                                (u >= 0x2066 && u <= 0x2069);
            QVERIFY2(!hidden, qPrintable(QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0'))));
        }
    }
    // The quotes on both sides, like the tags in the next two checks, make sure the replaced text
    // fills a whole cell and is not just part of one.
    QVERIFY(CsvFileText(ReportCsv(r)).contains(QStringLiteral("\"") + kept + QStringLiteral("\"")));
    QVERIFY(html.contains(QStringLiteral("<td>") + kept.toHtmlEscaped() + QStringLiteral("</td>")));
    QVERIFY(html.contains(QStringLiteral("<h1>") + kept.toHtmlEscaped() + QStringLiteral("</h1>")));
}

void ReportFilesTest::htmlPage() {
    Report r = ShortCheck();
    const QString html = QString::fromUtf8(ReportHtml(r));
    // Self-contained: nothing to run, nothing to fetch, whatever the operator typed.
    QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    // Each of these would make a viewer load something from outside, so the page must not hold
    // them even as plain text.
    for (const char* outside : {"src=", "href=", "<link", "url(", "@import"})
        QVERIFY2(!html.contains(QLatin1String(outside), Qt::CaseInsensitive), outside);
    // The typed tags must appear as escaped text, which shows that they were neither dropped nor
    // passed on as markup.
    QVERIFY(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    QVERIFY(html.contains(QStringLiteral("&lt;b&gt;1.0&lt;/b&gt;")));
    QVERIFY(html.contains(QStringLiteral("default-src 'none'")));
    QVERIFY(html.contains(QStringLiteral("@media print")));
    for (const char* field : {"14.12.2026 10:33:38", "operator", "COM241", "05 (05)", "2 мин 05 с",
                              "1 из 2 шагов без замечаний, с дефектами: 1", "1.0.0.0", "не годен"})
        QVERIFY2(html.contains(QString::fromUtf8(field)), field);
    // The failed step comes first.
    QVERIFY(html.indexOf(QStringLiteral("2. Все сегменты красным")) <
            html.indexOf(QStringLiteral("1. Все сегменты зелёным")));
    QVERIFY(!html.contains(QStringLiteral("неполный")));
    // ShortCheck leaves this flag at its default, and the page above had no such mark. The flag
    // alone must bring it in.
    r.Complete = false;
    QVERIFY(QString::fromUtf8(ReportHtml(r)).contains(QStringLiteral("Отчёт неполный")));
}

// The name is made of the start time, the kind and the panel address in three digits, and both
// halves share it. The files on disk must equal, byte for byte, what the two formatting functions
// return.
void ReportFilesTest::savedPairIsPrivate() {
    ReportArchive archive(Folder().toStdString());
    const Report report = ShortCheck();
    const SavedReport saved = archive.Save(report);
    QVERIFY2(saved.Saved, qPrintable(saved.Error));
    QCOMPARE(saved.HtmlPath, Folder() + QStringLiteral("/2026-12-14_10-33-38_check-005.html"));
    QCOMPARE(saved.CsvPath, Folder() + QStringLiteral("/2026-12-14_10-33-38_check-005.csv"));
    QCOMPARE(Read(saved.CsvPath), ReportCsv(report));
    QCOMPARE(Read(saved.HtmlPath), ReportHtml(report));
    QCOMPARE(ModeOf(saved.CsvPath), mode_t{0600});
    QCOMPARE(ModeOf(saved.HtmlPath), mode_t{0600});
    QCOMPARE(ModeOf(Folder()), mode_t{0700});
    // The parent is checked too: the folders made on the way to the reports must be as private as
    // the last one.
    QCOMPARE(ModeOf(dir_->filePath(QStringLiteral("data/dln7w-console"))), mode_t{0700});
    // A report of the same second gets a name of its own.
    const SavedReport again = archive.Save(report);
    QVERIFY(again.Saved);
    QVERIFY(again.HtmlPath.endsWith(QStringLiteral("_check-005-2.html")));
}

// A link already sits at the exact name the first CSV would get. Save has to treat that name as
// taken and go on to "-2", and the empty file behind the link must still have 0 bytes.
void ReportFilesTest::plantedLinksAreNotFollowed() {
    const QString victim = dir_->filePath(QStringLiteral("victim"));
    QFile(victim).open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkpath(Folder()));
    QVERIFY(QFile::link(victim, Folder() + QStringLiteral("/2026-12-14_10-33-38_check-005.csv")));
    ReportArchive archive(Folder().toStdString());
    const SavedReport saved = archive.Save(ShortCheck());
    QVERIFY(saved.Saved);
    QVERIFY(saved.CsvPath.endsWith(QStringLiteral("-2.csv")));
    QCOMPARE(QFileInfo(victim).size(), 0);

    // The folder itself replaced by a link: refused, nothing written where it points.
    const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString linked = dir_->filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(elsewhere, linked));
    // The archive is built without complaint on a folder that is a link; the refusal comes with
    // Save, as a result with an error text.
    ReportArchive trapped(linked.toStdString());
    const SavedReport refused = trapped.Save(ShortCheck());
    QVERIFY(!refused.Saved);
    QVERIFY(refused.Error.contains(QStringLiteral("на месте папки файл или ссылка")));
    QVERIFY(QDir(elsewhere).isEmpty());
}

void ReportFilesTest::linkAboveTheFolderIsRefused_data() {
    QTest::addColumn<QString>("planted");  // below the data folder, a link to "elsewhere"
    QTest::newRow("the console's folder") << QStringLiteral("dln7w-console");
    QTest::newRow("the reports folder") << QStringLiteral("dln7w-console/reports");
}

// The default folder, "$XDG_DATA_HOME/dln7w-console/reports", with a link planted at one of
// the console's own components: refused, nothing written where it points.
void ReportFilesTest::linkAboveTheFolderIsRefused() {
    QFETCH(QString, planted);
    const QString data = dir_->filePath(QStringLiteral("data"));
    const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere"));
    // The target gets a "reports" folder of its own. With the link planted at "dln7w-console", the
    // full path then leads to a real folder, and looking at the last component alone would find
    // nothing wrong.
    QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/reports")));
    // Only the parent of the planted entry is made for real: "data" in the first row,
    // "data/dln7w-console" in the second.
    QVERIFY(QDir().mkpath(QFileInfo(data + QLatin1Char('/') + planted).path()));
    QVERIFY(QFile::link(elsewhere, data + QLatin1Char('/') + planted));
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    ReportArchive archive(DefaultReportFolder());
    const SavedReport refused = archive.Save(ShortCheck());
    // The variable is put back before the checks, since a failed QVERIFY leaves the function at
    // once and would carry the changed value into the next tests.
    qputenv("XDG_DATA_HOME", saved);
    QVERIFY(!refused.Saved);
    QVERIFY2(refused.Error.contains(QStringLiteral("на месте папки файл или ссылка")),
             qPrintable(refused.Error));
    // The message has to begin with the planted component itself, so the user learns which level
    // of the path is the link.
    QVERIFY(refused.Error.startsWith(data + QLatin1Char('/') + planted + QLatin1Char(':')));
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("reports")});
    QVERIFY(QDir(elsewhere + QStringLiteral("/reports")).isEmpty());
}

// Limits the size of files for the whole process during one Save, then checks that the failure is
// reported, that no partial file stays behind and that the same report can still be saved
// elsewhere.
void ReportFilesTest::failedWriteIsToldAndLeavesNothing() {
    ReportArchive archive(Folder().toStdString());
    const Report report = ShortCheck();
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Room for a part of the first file only, as on a disk that fills up.
    rlimit small = old;
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // A write beyond the limit fails with EFBIG. The system also sends SIGXFSZ, whose default
    // action ends the process, so the signal must be ignored or handled by then. The old limit
    // returns before any check, as a failed one would leave the function with the small limit
    // still set.
    const SavedReport saved = archive.Save(report);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QVERIFY(!saved.Saved);
    QVERIFY2(saved.Error.contains(QStringLiteral("превышен допустимый размер файла")),
             qPrintable(saved.Error));
    // Hidden entries are included, so a temporary file left by the failed attempt would show up as
    // well.
    QVERIFY(QDir(Folder()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());

    // The report is still at hand: written elsewhere as a whole.
    const QString page = dir_->filePath(QStringLiteral("копия.html"));
    // Only the page is named; the CSV goes beside it with the same base name.
    const SavedReport copy = archive.SaveAs(report, page);
    QVERIFY2(copy.Saved, qPrintable(copy.Error));
    QCOMPARE(copy.CsvPath, dir_->filePath(QStringLiteral("копия.csv")));
    QCOMPARE(Read(page), ReportHtml(report));
    QCOMPARE(Read(copy.CsvPath), ReportCsv(report));
    // SaveAs does not make missing folders for a chosen path, but reports an error.
    const SavedReport nowhere =
        archive.SaveAs(report, dir_->filePath(QStringLiteral("no-such/report.html")));
    QVERIFY(!nowhere.Saved);
    QVERIFY(!nowhere.Error.isEmpty());
}

// Fills the folder in an order that differs from the expected one, with three kinds of reports and
// some entries that must be left out, and then compares the whole list as text.
void ReportFilesTest::listingNewestFirst() {
    ReportArchive archive(Folder().toStdString());
    Report check = ShortCheck();
    Report later = ShortCheck();
    later.PanelAddress = 200;
    later.Started = Start.addSecs(60);
    later.Verdict = QStringLiteral("годен");
    // The first check is saved twice with the other between them, so its second copy gets the "-2"
    // name although the start time is the same.
    for (const Report* r : {&check, &later, &check}) QVERIFY(archive.Save(*r).Saved);
    BusSheet sheet;
    // The file name and the title take the first port only, while the listing shows both.
    sheet.Ports = QStringList{QStringLiteral("COM33"), QStringLiteral("COM241")};
    sheet.Started = sheet.Ended = Start.addDays(2);
    sheet.Panels.resize(3);
    QVERIFY(archive
                .SaveNew(BusSheetStem(sheet.Started, sheet.Ports[0]), BusSheetCsv(sheet),
                         BusSheetHtml(sheet))
                .Saved);
    // An older console's addressing report, its CSV without header fields.
    for (const char* ext : {"csv", "html"}) {
        QFile old(Folder() + QStringLiteral("/2026-12-15_10-33-38_addresses.") + ext);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Without header fields there is nothing to read the bus or the verdict from: the title
        // comes from the kind in the file name, the two texts become dashes and the number of
        // panels is -1.
        old.write("\xEF\xBB\xBF\"Время\";\"Адрес\"\r\n");
    }
    // Neither an orphan half, nor a link, nor a stranger is listed.
    QFile(Folder() + QStringLiteral("/2020-01-01_00-00-00_addresses.csv"))
        .open(QIODevice::WriteOnly);
    // The link points to a real file and bears the latest date of all, so it would come first if
    // links were listed.
    QFile(Folder() + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(Folder() + QStringLiteral("/notes.txt"),
                        Folder() + QStringLiteral("/2030-01-01_00-00-00_addresses.html")));

    const std::vector<ReportListing> list = archive.List();
    QStringList names;
    for (const ReportListing& r : list) {
        // The four texts are filled in by one call, so a percent sign inside one of them is not
        // taken for a placeholder; the number follows in a second call.
        names << QStringLiteral("%1 %2 | %3 | %4 | %5")
                     .arg(r.Name, r.Title, r.Bus, r.Verdict)
                     .arg(r.Panels);
    }
    // The newest start time is on top. Of two reports from the same second, the one with the added
    // number comes before the one without.
    QCOMPARE(names,
             QStringList({QStringLiteral("2026-12-16_10-33-38_bus-COM33 Лист шины COM33 | COM33, "
                                         "COM241 | не годен | 3"),
                          QStringLiteral("2026-12-15_10-33-38_addresses Назначение адресов | — | — "
                                         "| -1"),
                          QStringLiteral("2026-12-14_10-34-38_check-200 Проверка табло 200 | "
                                         "COM241 | годен | 1"),
                          QStringLiteral("2026-12-14_10-33-38_check-005-2 Проверка табло 05 | "
                                         "COM241 | не годен | 1"),
                          QStringLiteral("2026-12-14_10-33-38_check-005 Проверка табло 05 | "
                                         "COM241 | не годен | 1")}));
    QCOMPARE(list[0].Kind, ReportKind::BusSheet);
    QCOMPARE(list[0].Time, Start.addDays(2));
    QVERIFY(QFile::exists(list[0].HtmlPath) && QFile::exists(list[0].CsvPath));
}

// Only an absolute path in the variable is used. An unset, empty or relative one leads to the
// folder below the home directory.
void ReportFilesTest::defaultFolder_data() {
    QTest::addColumn<QByteArray>("dataHome");  // "-": unset
    QTest::addColumn<QString>("folder");       // "~": $HOME
    QTest::newRow("set") << QByteArray("/srv/data") << "/srv/data/dln7w-console/reports";
    QTest::newRow("unset") << QByteArray("-") << "~/.local/share/dln7w-console/reports";
    QTest::newRow("empty") << QByteArray("") << "~/.local/share/dln7w-console/reports";
    QTest::newRow("relative") << QByteArray("data") << "~/.local/share/dln7w-console/reports";
}

void ReportFilesTest::defaultFolder() {
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, folder);
    const QByteArray home = qgetenv("HOME");
    // qgetenv returns an empty value for an unset variable too, so the optional keeps the two
    // apart and the end of the test can restore exactly what was there.
    const std::optional<QByteArray> data = qEnvironmentVariableIsSet("XDG_DATA_HOME")
                                               ? std::optional(qgetenv("XDG_DATA_HOME"))
                                               : std::nullopt;
    qputenv("HOME", "/home/tester");
    if (dataHome == "-")
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    // The folder is asked for while the changed variables are in force and compared only after
    // both are restored, so a failure can't leak them into other tests.
    const QString found = QString::fromStdString(DefaultReportFolder());
    qputenv("HOME", home);
    if (data)
        qputenv("XDG_DATA_HOME", *data);
    else
        qunsetenv("XDG_DATA_HOME");
    QCOMPARE(found, folder.replace(QStringLiteral("~"), QStringLiteral("/home/tester")));
}

}  // namespace dln7w

// Starts the tests with a core application only, so no display is needed. The generated moc file
// is included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(dln7w::ReportFilesTest)
#include "ReportFilesTest.moc"
