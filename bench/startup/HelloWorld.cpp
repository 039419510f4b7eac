// The yardstick for the console's start-up: the smallest Qt Widgets program that shows a
// window, built here with the same compiler, flags and Qt.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel hello(QStringLiteral("Hello, world"));
    hello.setWindowTitle(QStringLiteral("hello"));
    hello.resize(479, 383);
    hello.show();
    return QApplication::exec();
}
