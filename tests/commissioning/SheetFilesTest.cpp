// The files of a site: a plan read whatever spreadsheet wrote it and refused row by row before
// anything is sent, the bus's sheet as CSV and HTML and read back, and the operator's name
// kept in a private settings file.

#include <sys/stat.h>
#include <unistd.h>

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "commissioning/BusWork.h"
#include "commissioning/CsvText.h"
#include "commissioning/SitePlan.h"

namespace dln7w {
namespace {

// Checks the path of a site's data through plan import, the bus sheet's two output formats and the
// stored operator name. One fixture of three unlike panels feeds the sheet tests, which write it
// as CSV or HTML, read the result back or change a few fields and look at the verdict. The plan
// tests pass raw bytes to the reader and compare the refusals word for word, so the Russian texts
// here are part of the contract. The name test works on real files and compares their modes and
// links. A fresh temporary directory is made before every run of a test function, so nothing
// carries over between them.
const QDateTime Start(QDate(2026, 12, 14), QTime(10, 33, 38));

// The exact values matter: the CSV test spells out each resulting row, and the verdict test relies
// on the first panel alone being fit. The three panels cover one success, one defect found after
// repeated sending, and one address that was never confirmed.
BusSheet ThreePanels() {
    BusSheet s;
    s.Site = QStringLiteral("Вокзал «Северный»");
    s.Customer = QStringLiteral("ООО \"Табло\"");
    s.Operator = QStringLiteral("Иванов И. И.");
    s.ConsoleVersion = QStringLiteral("1.0.0.0");
    s.Ports = QStringList{QStringLiteral("COM241")};
    s.Started = Start;
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so the printed duration needs all three
    // units and a zero in front of the minutes and seconds.
    s.Ended = Start.addSecs(3725);
    SheetPanel a;
    a.Position = QStringLiteral("Платформа 1");
    a.PlanLine = 2;
    a.Serial = QStringLiteral("S-1");
    a.Address = 1;
    a.Firmware = QStringLiteral("1.0");
    a.Addressed = Addressing::Confirmed;
    a.Attempts = 1;
    a.Checked = CheckOutcome::Fit;
    a.CheckResult = QStringLiteral("43 из 43 шагов без замечаний, с дефектами: 0");
    // The copy carries over firmware, plan line and the confirmed address; only the fields set
    // below differ.
    SheetPanel b = a;
    b.Position = QStringLiteral("Платформа 2, север");
    b.Serial = QStringLiteral("S-2");
    b.Address = 2;
    b.Attempts = 3;
    b.Checked = CheckOutcome::Unfit;
    b.CheckResult = QStringLiteral("42 из 43 шагов без замечаний, с дефектами: 1");
    b.Notes = QStringList{QStringLiteral("12. Сегмент 3: правая цифра, низ (D): тускло")};
    // Starts from the defaults, not from a copy: position, serial number and firmware stay empty
    // and no check is recorded, which the sheet prints as a dash.
    SheetPanel c;
    c.Address = 7;
    c.Addressed = Addressing::Unconfirmed;
    c.Attempts = 1;
    c.Reused = QStringLiteral("«Касса»");
    s.Panels = {a, b, c};
    return s;
}

QString Text(const QByteArray& csv) {
    return CsvFileText(csv);
}

// Uses lstat so that a symbolic link is not followed to its target. The mask keeps the permission
// bits together with setuid, setgid and sticky. A path that cannot be read gives 0, which fails a
// comparison with 0700 or 0600.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// Qt Test runs the private slots as tests. It calls init() before each of them, and again for each
// data row, while a slot ending in _data fills the table for the slot of the same name.
class SheetFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void planRowsRefused_data();
    void planRowsRefused();
    void planFromAnySpreadsheet_data();
    void planFromAnySpreadsheet();
    void sheetCsvCarriesEveryField();
    void sheetPageToPrintAndSign();
    void sheetReadsBack();
    void verdictOfTheBus();
    void controlsNeverReachTheSheet();
    void operatorNameIsRemembered();

  private:
    // Optional so that init() can replace it: emplace() destroys the earlier directory, and its
    // files with it, before making the next.
    std::optional<QTemporaryDir> dir_;
};

void SheetFilesTest::init() {
    dir_.emplace();
}

void SheetFilesTest::planRowsRefused_data() {
    QTest::addColumn<QByteArray>("rows");  // after the header line, which is line 1
    QTest::addColumn<QStringList>("refusals");
    // Both serial numbers are empty here as well, yet only the address is refused: an empty serial
    // number does not count as a duplicate.
    QTest::newRow("duplicate address")
        << QByteArray("А;;12\nБ;;12\n")
        << QStringList{QStringLiteral("строка 3: адрес 12 уже у строки 2")};
    QTest::newRow("broadcast") << QByteArray("А;;255\n")
                               << QStringList{QStringLiteral(
                                      "строка 2: адрес «255»: 255 — широковещательный адрес, его "
                                      "слушают все табло; табло может иметь адрес от 0 до 254")};
    QTest::newRow("out of range")
        << QByteArray("А;;300\n")
        << QStringList{QStringLiteral(
               "строка 2: адрес «300»: Адрес больше 254: табло может иметь адрес от 0 до 254")};
    QTest::newRow("not a number") << QByteArray("А;;двенадцать\n")
                                  << QStringList{QStringLiteral(
                                         "строка 2: адрес «двенадцать»: Адрес вводится десятичными "
                                         "цифрами: число от 0 до 254")};
    QTest::newRow("duplicate serial")
        << QByteArray("А;S-1;1\nБ;S-1;2\n")
        << QStringList{QStringLiteral("строка 3: серийный номер S-1 уже у строки 2")};
    // 0 lies inside the permitted range of 0 to 254 and still gets a refusal of its own, apart
    // from the range check.
    QTest::newRow("the factory address")
        << QByteArray("А;;0\n")
        << QStringList{QStringLiteral("строка 2: адрес 00 — заводской адрес новых табло")};
    QTest::newRow("no position") << QByteArray(";;5\n")
                                 << QStringList{QStringLiteral("строка 2: нет позиции")};
    // A quoted cell over two lines: the next row starts on line 4.
    QTest::newRow("every bad row, with its line")
        << QByteArray("\"Перрон\nюг\";;3\nА;;3\n\nБ;;x\n")
        << QStringList{QStringLiteral("строка 4: адрес 03 уже у строки 2"),
                       QStringLiteral("строка 6: адрес «x»: Адрес вводится десятичными цифрами: "
                                      "число от 0 до 254")};
}

// Each set of rows goes through the bare reader and then through BusWork, and both must give the
// same list. This keeps the import from dropping or rewording a refusal.
void SheetFilesTest::planRowsRefused() {
    QFETCH(QByteArray, rows);
    QFETCH(QStringList, refusals);
    const SitePlan plan = ReadSitePlan("Позиция;Серийный номер;Адрес\n" + rows, uint8_t{0});
    QCOMPARE(plan.Refusals, refusals);
    // A plan with a bad row is not walked at all: nothing of it reaches the sheet.
    QTemporaryDir dir;
    ReportArchive archive(dir.filePath(QStringLiteral("r")).toStdString());
    BusWork work(archive, dir.filePath(QStringLiteral("c")).toStdString());
    // The work is begun on a port before the import, so the empty sheet checked below belongs to
    // work in progress.
    work.Begin(QStringLiteral("COM241"));
    QCOMPARE(work.ImportPlan("Позиция;Серийный номер;Адрес\n" + rows, QStringLiteral("p.csv")),
             refusals);
    QVERIFY(work.Sheet().Panels.empty());
    QVERIFY(!work.NextPlanned());
}

// The columns stand in another order than in the refusal test, with the address before the serial
// number, so the reader has to find them by heading. The blanks around the first address must be
// trimmed, and the comma inside the quoted position must not split the cell.
void SheetFilesTest::planFromAnySpreadsheet_data() {
    // "|" stands for the separator.
    const QString rows = QStringLiteral(
        "Позиция|Адрес|Серийный номер|Прошивка\r\n"
        "\"Платформа 2, север\"| 2 |S-2|1.0\r\n"
        "Касса|3||\r\n");
    // Works on a copy, because replace() changes the string in place and the template is needed
    // again for every separator.
    const auto with = [&rows](char16_t separator) {
        return QString(rows).replace(u'|', separator);
    };
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("UTF-8 with its mark, semicolons")
        << QByteArray("\xEF\xBB\xBF") + with(u';').toUtf8();
    QTest::newRow("UTF-8, commas") << with(u',').toUtf8();
    // WriteBom puts the bytes FF FE in front of the text, from which the reader can tell the
    // encoding.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16, tabs") << QByteArray(utf16.encode(with(u'\t')));
    // What a Russian-language spreadsheet writes without being asked for UTF-8.
    QByteArray cp1251;
    for (const QChar c : with(u';')) {
        const char16_t u = c.unicode();
        // In Windows-1251 the letters from U+0410 to U+044F sit in one unbroken run from 0xC0 to
        // 0xFF: П, U+041F, becomes 0xCF. Everything else is cut to its low byte, which is right
        // only for ASCII, so the template must not gain letters outside the run, such as Ё.
        cp1251 += u >= 0x0410 && u <= 0x044F ? static_cast<char>(0xC0 + (u - 0x0410))
                                             : static_cast<char>(u);
    }
    QTest::newRow("Windows-1251, semicolons") << cp1251;
}

void SheetFilesTest::planFromAnySpreadsheet() {
    QFETCH(QByteArray, file);
    const SitePlan plan = ReadSitePlan(file, uint8_t{0});
    // Compared first, so that a failure shows the reader's own reasons and stops the test before
    // Rows is indexed.
    QCOMPARE(plan.Refusals, QStringList());
    QCOMPARE(plan.Rows.size(), std::size_t{2});
    QCOMPARE(plan.Rows[0].Line, 2);
    QCOMPARE(plan.Rows[0].Position, QStringLiteral("Платформа 2, север"));
    QCOMPARE(int{plan.Rows[0].Address}, 2);
    QCOMPARE(plan.Rows[0].Serial, QStringLiteral("S-2"));
    QCOMPARE(plan.Rows[0].Firmware, QStringLiteral("1.0"));
    QCOMPARE(plan.Rows[1].Position, QStringLiteral("Касса"));
    QCOMPARE(plan.Rows[1].Serial, QString());
}

// Reads the written bytes back into cells and compares whole rows, so a changed order, label or
// format shows up at once. The notes column gathers several fields: the number of sendings, told
// for three but not for one, then the check result, the defects, and the address's other holder.
void SheetFilesTest::sheetCsvCarriesEveryField() {
    const QByteArray csv = BusSheetCsv(ThreePanels());
    // FF FE is the byte order mark of UTF-16 little-endian.
    QVERIFY(csv.startsWith("\xFF\xFE"));
    const std::vector<CsvRow> rows = CsvRows(Text(csv), u'\t');
    QStringList lines;
    for (const CsvRow& r : rows) lines << r.Cells.join(QStringLiteral(" | "));
    QCOMPARE(
        lines,
        (QStringList{
            QStringLiteral("Отчёт | Лист шины COM241"),
            QStringLiteral("Объект | Вокзал «Северный»"),
            QStringLiteral("Заказчик | ООО \"Табло\""), QStringLiteral("Оператор | Иванов И. И."),
            QStringLiteral("Версия консоли | 1.0.0.0"), QStringLiteral("Порт | COM241"),
            QStringLiteral("Дата | 14.12.2026 10:33:38"),
            QStringLiteral("Длительность | 1 ч 02 мин 05 с"), QStringLiteral("Итог | не годен"),
            QStringLiteral("Табло | 3"),
            QStringLiteral("№ | Позиция | Серийный номер | Адрес | Прошивка | Адресация | "
                           "Проверка | Примечания"),
            QStringLiteral("1 | Платформа 1 | S-1 | 01 (01) | 1.0 | назначен | годен | "
                           "проверка: 43 из 43 шагов без замечаний, с дефектами: 0"),
            QStringLiteral("2 | Платформа 2, север | S-2 | 02 (02) | 1.0 | назначен | не "
                           "годен | отправлено 3 раза\nпроверка: 42 из 43 шагов без "
                           "замечаний, с дефектами: 1\n12. Сегмент 3: правая цифра, низ "
                           "(D): тускло"),
            QStringLiteral("3 |  |  | 07 (07) |  | не подтверждён | — | адрес повторён: он "
                           "же у «Касса»")}));
    // Everything the page shows, the CSV has too.
    const QString html = QString::fromUtf8(BusSheetHtml(ThreePanels()));
    // A cell is escaped as the page escapes it, with line breaks turned into br tags, before it is
    // searched for: the quotes of ООО "Табло" become &quot;. Empty cells match any text, so they
    // prove nothing here.
    for (const CsvRow& r : rows) {
        for (const QString& cell : r.Cells) {
            if (cell == QStringLiteral("Отчёт"))
                continue;  // the page's heading is the title itself
            QVERIFY2(html.contains(cell.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))),
                     qPrintable(cell));
        }
    }
}

void SheetFilesTest::sheetPageToPrintAndSign() {
    BusSheet sheet = ThreePanels();
    QString html = QString::fromUtf8(BusSheetHtml(sheet));
    QVERIFY(html.contains(QStringLiteral("<h1>Лист шины COM241</h1>")));
    QVERIFY(html.contains(QStringLiteral("Наладку выполнил")));
    QVERIFY(html.contains(QStringLiteral("/ Иванов И. И. /")));
    QVERIFY(html.contains(QStringLiteral("Принял")));
    QVERIFY(html.contains(QStringLiteral("counter(page)")));
    QVERIFY(html.contains(QStringLiteral("counter(pages)")));
    // The panels that failed stand out: the defect and the unconfirmed address.
    QCOMPARE(html.count(QStringLiteral("<tr class=\"failed\">")), 2);
    // Checked before the interruption is set, so the later match can come only from that field.
    QVERIFY(!html.contains(QStringLiteral("неполный")));
    sheet.Interruption = QStringLiteral("потеряна связь");
    html = QString::fromUtf8(BusSheetHtml(sheet));
    QVERIFY(html.contains(QStringLiteral("Отчёт неполный")));
    QVERIFY(Text(BusSheetCsv(sheet))
                .contains(QStringLiteral("\"Отчёт неполный\"\t\"потеряна связь\"")));
}

void SheetFilesTest::sheetReadsBack() {
    BusSheet sheet = ThreePanels();
    // Set because the fixture leaves it empty, and an empty value would come back equal even if it
    // were lost.
    sheet.Interruption = QStringLiteral("потеряна связь");
    QString error;
    const std::optional<BusSheet> back = BusSheetFromCsv(BusSheetCsv(sheet), error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->Site, sheet.Site);
    QCOMPARE(back->Customer, sheet.Customer);
    QCOMPARE(back->Operator, sheet.Operator);
    QCOMPARE(back->Ports, sheet.Ports);
    QCOMPARE(back->Started, sheet.Started);
    // The CSV has no field for the end, only the start and the duration, so the reader must add
    // them: 10:33:38 plus 1 h 02 min 05 s gives 11:35:43. Whole seconds survive this; a start with
    // milliseconds would not compare equal.
    QCOMPARE(back->Ended, sheet.Ended);
    QCOMPARE(back->Interruption, sheet.Interruption);
    // A mismatch ends the test here, which keeps the loop's index inside both lists.
    QCOMPARE(back->Panels.size(), sheet.Panels.size());
    for (std::size_t i = 0; i < sheet.Panels.size(); ++i) {
        const SheetPanel& a = sheet.Panels[i];
        const SheetPanel& b = back->Panels[i];
        QCOMPARE(b.Position, a.Position);
        QCOMPARE(b.Serial, a.Serial);
        QCOMPARE(b.Address, a.Address);
        QCOMPARE(b.Firmware, a.Firmware);
        QCOMPARE(b.Addressed, a.Addressed);
        // No column holds the attempts: 3 is recovered from the words in the notes, and 1 from
        // their absence. Reused, CheckResult and Notes are likewise separated again out of that
        // one column, so a change to its wording must be made in writer and reader together.
        QCOMPARE(b.Attempts, a.Attempts);
        QCOMPARE(b.Reused, a.Reused);
        QCOMPARE(b.Checked, a.Checked);
        QCOMPARE(b.CheckResult, a.CheckResult);
        QCOMPARE(b.Notes, a.Notes);
    }
    // A check's CSV is no sheet.
    QVERIFY(!BusSheetFromCsv(ReportCsv(Report{}), error));
    QCOMPARE(error, QStringLiteral("это не лист шины"));
}

void SheetFilesTest::verdictOfTheBus() {
    BusSheet sheet = ThreePanels();
    QCOMPARE(SheetVerdictText(sheet), QStringLiteral("не годен"));
    // Keeps only the first panel, whose address is confirmed and whose check found it fit.
    sheet.Panels.resize(1);
    QCOMPARE(SheetVerdictText(sheet), QStringLiteral("годен"));
    // A panel of the plan still to do leaves the bus unfit.
    SheetPanel planned;
    planned.Position = QStringLiteral("Касса");
    planned.Address = 3;
    sheet.Panels.push_back(planned);
    QCOMPARE(SheetVerdictText(sheet), QStringLiteral("не годен"));
    // A sheet without panels has nothing that failed, but it must not pass for a fit bus.
    sheet.Panels.clear();
    QCOMPARE(SheetVerdictText(sheet), QStringLiteral("не годен"));
}

void SheetFilesTest::controlsNeverReachTheSheet() {
    // Typed, scanned or read from a plan: ESC, BEL, a right-to-left override, an isolate, a
    // C1 control, DEL, a tab.
    const QString hostile = QStringLiteral("x\x1b[2J\a\u202E\u2066\u0085\u007F\ty");
    // Each of the seven control characters becomes one question mark, so the length stays 12. The
    // printable rest of the escape sequence, [2J, is left as it was.
    const QString kept = QStringLiteral("x?[2J??????y");
    BusSheet sheet = ThreePanels();
    for (QString* field : {&sheet.Site, &sheet.Customer, &sheet.Operator, &sheet.ConsoleVersion,
                           &sheet.Interruption})
        *field = hostile;
    sheet.Ports = QStringList{hostile};
    SheetPanel& p = sheet.Panels[0];
    for (QString* field : {&p.Position, &p.Serial, &p.Firmware, &p.Reused, &p.CheckResult})
        *field = hostile;
    p.Notes = QStringList{hostile};
    // Built from parsed cells, not from the raw file: the tabs between cells are gone by then, so
    // a tab found below must have come from a field.
    QString cells;
    for (const CsvRow& row : CsvRows(Text(BusSheetCsv(sheet)), u'\t'))
        cells += row.Cells.join(u' ');
    const QString html = QString::fromUtf8(BusSheetHtml(sheet));
    for (QString file : {cells, html}) {
        // Line ends are a legitimate part of both outputs and would trip the check for codes below
        // 0x20. The loop variable is a copy, so the counts further down still see the full texts.
        file.remove(u'\n').remove(u'\r');
        for (const QChar c : file) {
            const char16_t u = c.unicode();
            // Four ranges are barred: codes below 0x20, DEL with the C1 controls, the
            // bidirectional embeddings and overrides, and the bidirectional isolates.
            QVERIFY2(u >= 0x20 && !(u >= 0x7F && u <= 0x9F) && !(u >= 0x202A && u <= 0x202E) &&
                         !(u >= 0x2066 && u <= 0x2069),
                     qPrintable(QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0'))));
        }
    }
    // Every field with the same replacement. The CSV: the title (with the port), six header
    // fields, position, serial number, firmware, and three in the notes. The page: the window
    // title and the heading, five header fields (the interruption is told in words of its
    // own), six in the panel's row, and the operator's name under the signature line.
    QCOMPARE(cells.count(kept), 13);
    // 2 + 5 + 6 + 1 = 14, against 1 + 6 + 3 + 3 = 13 in the CSV. Showing one more of these fields
    // in either output changes its number.
    QCOMPARE(html.count(kept.toHtmlEscaped()), 14);
}

void SheetFilesTest::operatorNameIsRemembered() {
    // Neither folder of this path exists yet, so saving the name has to create the parent as well.
    const QString folder = dir_->filePath(QStringLiteral("config/dln7w-console"));
    const QString file = folder + QStringLiteral("/commissioning.conf");
    ReportArchive archive(dir_->filePath(QStringLiteral("reports")).toStdString());
    {
        // Lives in a scope of its own: the object is gone before the next one is made, so the name
        // can only come back from the file.
        BusWork work(archive, folder.toStdString());
        QCOMPARE(work.OperatorName(), QString::fromStdString(LoginName()));
        QVERIFY(!QFileInfo::exists(folder));  // nothing to keep yet, nothing made
        // The outer blanks and the final newline are trimmed away, not turned into question marks,
        // while the escape character inside the name is replaced as in the sheet.
        work.SetOperatorName(QStringLiteral("  Петров\x1b[2J П. П.\n "));
    }
    QCOMPARE(ModeOf(folder), mode_t{0700});
    QCOMPARE(ModeOf(file), mode_t{0600});
    BusWork next(archive, folder.toStdString());
    QCOMPARE(next.OperatorName(), QStringLiteral("Петров?[2J П. П."));
    // The sheet has the stored name from construction on, without Begin() being called.
    QCOMPARE(next.Sheet().Operator, next.OperatorName());

    // A link planted in the file's place is replaced, never written through.
    const QString victim = dir_->filePath(QStringLiteral("victim"));
    QFile(victim).open(QIODevice::WriteOnly);
    // QFile::link() does not overwrite, so the settings file must go before a link can take its
    // name.
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::link(victim, file));
    next.SetOperatorName(QStringLiteral("Сидоров"));
    // The file was created empty, so any size above 0 would mean the name had been written through
    // the link.
    QCOMPARE(QFileInfo(victim).size(), 0);
    QVERIFY(!QFileInfo(file).isSymLink());
    QCOMPARE(BusWork(archive, folder.toStdString()).OperatorName(), QStringLiteral("Сидоров"));
    // ... and read through never: a link there leaves the login name in place.
    QVERIFY(QFile::remove(file));
    QFile(victim).open(QIODevice::WriteOnly);
    QFile linked(victim);
    QVERIFY(linked.open(QIODevice::WriteOnly));
    linked.write("operator=Чужой\n");
    // Closing flushes the buffered line to disk, so the text is really there when the next BusWork
    // starts.
    linked.close();
    QVERIFY(QFile::link(victim, file));
    QCOMPARE(BusWork(archive, folder.toStdString()).OperatorName(),
             QString::fromStdString(LoginName()));
}

}  // namespace dln7w

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(dln7w::SheetFilesTest)
#include "SheetFilesTest.moc"
