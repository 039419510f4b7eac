#pragma once
// Helpers of the window's tests: controls found by name and the log view read back as messages.

#include <QtCore/qtestsupport_core.h>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "console/LogView.h"
#include "console/MainWindow.h"
#include "session/SessionTestSupport.h"

namespace dln7w::test {

// A control of a window by its object name; fails the test when missing.
template <class T>
T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr)
        qWarning("no control named %s", name);
    return control;
}

// Shows the window (a MainWindow, or one holding it) and waits until its session has started,
// which it does right after the first frame: the first scan's ports are in the selector.
inline bool ShowStarted(QWidget& window) {
    window.show();
    auto* main = qobject_cast<MainWindow*>(&window);
    if (main == nullptr)
        main = window.findChild<MainWindow*>();
    return main != nullptr && QTest::qWaitFor([main] { return main->HasStarted(); }, 10000);
}

// The window's log view read back as messages, after the session handed it every line.
inline QStringList LogMessages(QWidget& window, ConsoleSession& session) {
    session.FlushLog();
    const auto* view = window.findChild<LogView*>(QStringLiteral("mLog"));
    const QString text = view->toPlainText();
    return text.isEmpty() ? QStringList() : Unstamped(text.split(QLatin1Char('\n')));
}

inline QString LastMessage(QWidget& window, ConsoleSession& session) {
    const QStringList all = LogMessages(window, session);
    return all.isEmpty() ? QString() : all.last();
}

}  // namespace dln7w::test
