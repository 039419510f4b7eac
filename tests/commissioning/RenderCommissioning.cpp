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
#include "commissioning/dialogs/PanelCheckDialog.h"
#include "commissioning/dialogs/ReportsDialog.h"

namespace {

using namespace dln7w;

void Save(QWidget& w, const QDir& out, const char* name) {
    w.show();
    w.adjustSize();
    QApplication::processEvents();
    w.grab().save(out.filePath(QString::fromLatin1(name)));
}

// Types `address` into the dialog and sends it, as the operator does.
void Assign(QDialog& d, const char* address) {
    d.findChild<QLineEdit*>(QStringLiteral("edNewAddress"))->setText(QString::fromLatin1(address));
    d.findChild<QPushButton*>(QStringLiteral("btnAssign"))->click();
}

void RenderAssistant(ReportArchive& archive, const QDir& out) {
    test::RecordingLine line;
    AddressAssistant assistant(line, archive);
    AddressAssistantDialog d(assistant);
    Assign(d, "12");
    Save(d, out, "address-question.png");
    assistant.Answer(true);
    Save(d, out, "address-shows.png");
    assistant.Answer(true);
    Assign(d, "13");
    assistant.Answer(false);
    assistant.Answer(false);
    Assign(d, "300");
    Save(d, out, "address-refused.png");
}

void RenderCheck(ReportArchive& archive, const QDir& out) {
    test::RecordingLine line;
    line.target = 12;
    PanelCheck check(line, archive);
    PanelCheckDialog d(
        check, [](const QString&) { return true; }, [](const QString&) {});
    Save(d, out, "check-setup.png");
    check.Start(12);
    Save(d, out, "check-all-green.png");
    for (int i = 0; i < 8; ++i) check.Judge(PanelCheck::Verdict::AsShown);
    Save(d, out, "check-segment.png");
    while (check.CurrentStep().Name.startsWith(QStringLiteral("Сегмент")) ||
           check.CurrentStep().Name.contains(QStringLiteral("зелёным")))
        check.Judge(PanelCheck::Verdict::AsShown);
    check.Judge(PanelCheck::Verdict::Defect, QStringLiteral("не горит сегмент"));
    Save(d, out, "check-digits-red.png");
    while (!check.CurrentStep().ShowsFirmware) check.Judge(PanelCheck::Verdict::AsShown);
    Save(d, out, "check-firmware.png");
    check.SetFirmwareVersion(QStringLiteral("1.0"));
    check.Judge(PanelCheck::Verdict::AsShown);
    Save(d, out, "check-end.png");
    const SavedReport saved = check.SaveReportAs(out.filePath(QStringLiteral("check-report.html")));
    // The page as a plain viewer shows it (a browser draws its frames and colours alike).
    QFile page(saved.HtmlPath);
    if (page.open(QIODevice::ReadOnly)) {
        QTextBrowser view;
        view.setHtml(QString::fromUtf8(page.readAll()));
        view.resize(980, 600);
        view.show();
        QApplication::processEvents();
        view.grab().save(out.filePath(QStringLiteral("check-report.png")));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QTemporaryDir reports;
    ReportArchive archive(reports.path().toStdString());
    RenderAssistant(archive, out);
    RenderCheck(archive, out);
    ReportsDialog list(
        archive, [](const QString&) { return true; }, [](const QString&) {});
    Save(list, out, "reports.png");
    return 0;
}
