// dln7w-console: the operator console for the ДЛН-7W display panel.

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/QtTranslation.h"
#include "console/TfmMain.h"
#include "discovery/D2xxUnit.h"

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without a display Qt would abort with a core dump; say what is missing instead.
    if (!HasDisplay()) {
        std::fputs("dln7w-console: no graphical display (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                   "Start it from a desktop session, or under a virtual display: xvfb-run -a "
                   "dln7w-console\n",
                   stderr);
        return 1;
    }
    // The USB-serial vendor library, when installed, lives as long as the program.
    const dln7w::D2xxLibraryScope vendorLibrary;
    QApplication app(argc, argv);
    dln7w::InstallQtRussianTranslation(app);
    // The program's identity (WM_CLASS, Wayland app id) matches its desktop entry. The
    // application title "Тест ДЛН-7W \"Тарвис\"" is what the taskbar shows through the main
    // window's caption; it is not set as Qt's display name, which X11 and Wayland would append
    // to every caption.
    QApplication::setApplicationName(QStringLiteral("dln7w-console"));
    QApplication::setApplicationVersion(dln7w::GetFileVersionText());
    QGuiApplication::setDesktopFileName(QStringLiteral("dln7w-console"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("dln7w-console")));
    dln7w::TfmMain fmMain;
    fmMain.show();
    // For installation checks: show the window once, then close it as the operator would.
    if (argc > 1 && std::strcmp(argv[1], "--quit-after-show") == 0) {
        QTimer::singleShot(0, &fmMain, [&fmMain] { fmMain.close(); });
    }
    return QApplication::exec();
}
