// Renders the commissioning dialogs in their main states to PNG files, for a look at their
// layout (no clipped texts): dln7w-render-commissioning <output folder>.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "RecordingLine.h"
#include "commissioning/dialogs/AddressAssistantDialog.h"
#include "commissioning/dialogs/BusSheetFields.h"
#include "commissioning/dialogs/PanelCheckDialog.h"
#include "commissioning/dialogs/ReportsDialog.h"

namespace {

using namespace dln7w;

// One dialog is passed here again after each change of state, so the layout is refitted on every
// call. The events are processed before the grab, because a picture taken earlier could miss
// pending layout and paint work. The name is a plain file name inside the output folder.
void Save(QWidget& w, const QDir& out, const char* name) {
    w.show();
    w.adjustSize();
    QApplication::processEvents();
    w.grab().save(out.filePath(QString::fromLatin1(name)));
}

// The page as a plain viewer shows it (a browser draws its frames and colours alike).
void SavePage(const QString& html, const QDir& out, const char* name, int height = 640) {
    // The view takes the page as text, so it is read from disk here and decoded as UTF-8. A page
    // that can't be opened gives no picture.
    QFile page(html);
    if (!page.open(QIODevice::ReadOnly))
        return;
    QTextBrowser view;
    view.setHtml(QString::fromUtf8(page.readAll()));
    // The grab holds only the visible part of the page, so the height decides how many rows the
    // picture shows. A longer page needs a larger value, as main passes for the sheet.
    view.resize(980, height);
    view.show();
    QApplication::processEvents();
    view.grab().save(out.filePath(QString::fromLatin1(name)));
}

// The plan must be on disk before RenderAssistant imports it under the same file name. The file is
// closed when this function returns, so the import reads it whole. Its serial numbers are the ones
// submitted later, and the quoted name holds a comma to show such a cell in the dialogs.
void FillSheet(BusWork& work, const QDir& scratch) {
    work.SetSite(QStringLiteral("Вокзал «Северный»"));
    work.SetCustomer(QStringLiteral("ООО «Табло-Сервис»"));
    work.SetOperatorName(QStringLiteral("Иванов И. И."));
    QFile plan(scratch.filePath(QStringLiteral("вокзал.csv")));
    if (plan.open(QIODevice::WriteOnly)) {
        plan.write(
            "Позиция;Серийный номер;Адрес;Прошивка\r\n"
            "Платформа 1;D7-0415;1;1.0\r\n"
            "\"Платформа 2, север\";D7-0416;2;1.0\r\n"
            "Касса;D7-0420;3;1.0\r\n");
    }
}

// Walks through three panels of the plan: the first gets yes to both questions, the second gets no
// to its second one, the third is finished normally. The steps build on each other, and each Save
// catches the state left by the call before it, so moving a line changes the pictures after it.
void RenderAssistant(test::RecordingLine& line, BusWork& work, const QDir& scratch,
                     const QDir& out) {
    AddressAssistant assistant(line, work);
    AddressAssistantDialog d(assistant, work);
    d.SheetFields().ImportPlanFile(scratch.filePath(QStringLiteral("вокзал.csv")));
    Save(d, out, "address-plan.png");
    assistant.Submit(QStringLiteral("D7-0415"), QString());
    Save(d, out, "address-question.png");
    assistant.Answer(true);
    Save(d, out, "address-shows.png");
    assistant.Answer(true);
    assistant.Submit(QStringLiteral("D7-0416"), QString());
    assistant.Answer(true);
    assistant.Answer(false);
    Save(d, out, "address-not-confirmed.png");
    assistant.Choose(AddressAssistant::Help::ShowAll);
    assistant.Answer(true);
    // This entry goes through the dialog's own field and button instead of Submit, with a serial
    // number that was already submitted above. The two object names must match those set in the
    // dialog, since findChild returns null for an unknown name.
    d.findChild<QLineEdit*>(QStringLiteral("edSerial"))->setText(QStringLiteral("D7-0416"));
    d.findChild<QPushButton*>(QStringLiteral("btnAssign"))->click();
    Save(d, out, "address-refused.png");
    assistant.Submit(QStringLiteral("D7-0420"), QString());
    assistant.Answer(true);
    assistant.Answer(true);
    assistant.Finish();
}

void RenderCheck(test::RecordingLine& line, ReportArchive& archive, BusWork& work,
                 const QDir& out) {
    // Until now the line reported the broadcast address as its target; the check is made for panel
    // 2, the same number that Start gets.
    line.target = 2;
    // Both callbacks handed to the dialog do nothing. The first one never calls the function it
    // receives, so whatever the dialog passes there is not carried out.
    PanelCheck check(line, archive, work);
    PanelCheckDialog d(
        check, work, [](const QString&, const std::function<void()>&) {}, [](const QString&) {});
    Save(d, out, "check-setup.png");
    check.Start(2);
    Save(d, out, "check-all-green.png");
    for (int i = 0; i < 8; ++i) check.Judge(PanelCheck::Verdict::AsShown);
    Save(d, out, "check-segment.png");
    // The steps are skipped by their names, not by a count, until one comes that is neither a
    // segment step nor a green one. That step then gets the defect, so the report holds a failed
    // row. Renaming steps in the check means changing these words too, or the loops stop elsewhere
    // or not at all.
    while (check.CurrentStep().Name.startsWith(QStringLiteral("Сегмент")) ||
           check.CurrentStep().Name.contains(QStringLiteral("зелёным")))
        check.Judge(PanelCheck::Verdict::AsShown);
    check.Judge(PanelCheck::Verdict::Defect, QStringLiteral("не горит сегмент"));
    Save(d, out, "check-digits-red.png");
    while (!check.CurrentStep().Name.startsWith(QStringLiteral("Адрес")))
        check.Judge(PanelCheck::Verdict::AsShown);
    Save(d, out, "check-address.png");
    check.Judge(PanelCheck::Verdict::AsShown);
    Save(d, out, "check-firmware.png");
    check.Judge(PanelCheck::Verdict::AsShown);
    Save(d, out, "check-end.png");
    const SavedReport saved = check.SaveReportAs(out.filePath(QStringLiteral("check-report.html")));
    SavePage(saved.HtmlPath, out, "check-report.png");
}

}  // namespace

// The scratch folder is declared before the archive and the work that keep their files in it, so
// it is removed only after both are gone. The order of the calls matters as well: the plan is
// written first, then both assistants add to the shared work, and only then are the sheet and the
// list of reports pictured. The output folder must already exist, because saving a picture does
// not create it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QTemporaryDir scratch;
    ReportArchive archive(QDir(scratch.path()).filePath(QStringLiteral("reports")).toStdString());
    BusWork work(archive, QDir(scratch.path()).filePath(QStringLiteral("config")).toStdString());
    test::RecordingLine line;
    FillSheet(work, QDir(scratch.path()));
    RenderAssistant(line, work, QDir(scratch.path()), out);
    RenderCheck(line, archive, work, out);
    const SavedReport sheet = work.SaveSheetAs(out.filePath(QStringLiteral("sheet.html")));
    SavePage(sheet.HtmlPath, out, "sheet.png", 720);
    ReportsDialog list(
        archive, work, [](const QString&, const std::function<void()>&) {}, [](const QString&) {});
    Save(list, out, "reports.png");
    return 0;
}
