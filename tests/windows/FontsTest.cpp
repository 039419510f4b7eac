// The fonts as the program sets them up on this system (Wine's has no Tahoma and no Segoe UI):
// no control falls back to a serif face, not the menus, tool tips, message boxes and the
// exchange window, which take the application's font, nor the forms; and every button of the
// forms, fixed in width, has room for its text.

#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <memory>

#include "console/ExchangeWindow.h"
#include "console/MainWindow.h"
#include "forms/FormWidgets.h"
#include "loadtest/dialog/LoadTestDialog.h"
#include "platform/Desktop.h"
#include "session/ConsoleSession.h"

using dln7w::ConsoleSession;
using dln7w::MainWindow;

namespace {

// The faces the program asks for, whichever of them it found.
QStringList Wanted() {
    QStringList faces;
    for (const std::string& face : dln7w::InterfaceFontFamilies())
        faces << QString::fromStdString(face);
    for (const dln7w::FormFace& face : dln7w::FormFontFaces())
        faces << QString::fromStdString(face.Family);
    return faces;
}

QString Shown(const QFont& font) {
    return QFontInfo(font).family();
}

}  // namespace

class FontsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void noControlFallsBackToASerifFace();
    void fixedWidthButtonsHaveRoomForTheirText();

  private:
    std::unique_ptr<ConsoleSession> session_;
    std::unique_ptr<MainWindow> window_;
};

void FontsTest::initTestCase() {
    // As the program starts.
    dln7w::UseClassicGroupBoxes();
    dln7w::UseInterfaceFont();
    session_ = std::make_unique<ConsoleSession>(dln7w::SystemPortRoots());
    window_ = std::make_unique<MainWindow>(*session_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void FontsTest::cleanupTestCase() {
    window_.reset();
    session_.reset();
}

void FontsTest::noControlFallsBackToASerifFace() {
    QMenu menu;
    QMessageBox box(QMessageBox::Information, QStringLiteral("О программе"),
                    QStringLiteral("Тест ДЛН-7W"));
    dln7w::ExchangeWindow exchange(100);
    dln7w::LoadTestDialog dialog;
    const struct {
        const char* what;
        QFont font;
    } shown[] = {
        {"application", QApplication::font()},
        {"popup menu", menu.font()},
        {"tool tip", QToolTip::font()},
        {"message box", box.font()},
        {"exchange window", exchange.findChild<QTableView*>()->font()},
        {"main window", window_->font()},
        {"load-test dialog", dialog.font()},
        {"form font", dln7w::FormFont()},
    };
    const QStringList wanted = Wanted();
    for (const auto& s : shown) {
        QVERIFY2(wanted.contains(Shown(s.font)),
                 qPrintable(QStringLiteral("%1: %2, asked %3")
                                .arg(QLatin1String(s.what), Shown(s.font),
                                     s.font.families().join(QLatin1Char(',')))));
    }
}

void FontsTest::fixedWidthButtonsHaveRoomForTheirText() {
    dln7w::LoadTestDialog dialog;
    QStringList tight;
    for (const QWidget* form :
         {static_cast<QWidget*>(window_.get()), static_cast<QWidget*>(&dialog)}) {
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            // "..." is dots only, drawn a pixel into the frame by any face at this size.
            const QString text = button->text();
            if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int needed = button->fontMetrics().horizontalAdvance(text);
            if (needed > room.width())
                tight << QStringLiteral("%1: %2 px in %3").arg(text).arg(needed).arg(room.width());
        }
    }
    QVERIFY2(tight.isEmpty(),
             qPrintable(QStringLiteral("in %1: %2")
                            .arg(Shown(dln7w::FormFont()), tight.join(QStringLiteral("; ")))));
}

QTEST_MAIN(FontsTest)
#include "FontsTest.moc"
