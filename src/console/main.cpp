// dln7w-console: the operator console for the ДЛН-7W display panel.

#include <QApplication>

#include "console/TfmMain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The title goes into the application name: a display name would be appended to every
    // window caption by the X11 and Wayland platforms.
    QApplication::setApplicationName(dln7w::ApplicationTitle());
    dln7w::TfmMain fmMain;
    fmMain.show();
    return QApplication::exec();
}
