#pragma once
// Helpers of the console tests: the log read back as messages, controls found by name, and
// frames as text.

#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "comm/SerialLink.h"
#include "session/ConsoleLog.h"
#include "session/ConsoleSession.h"
#include "console/LogView.h"
#include "platform/OwnerQueue.h"
#include "protocol/CommandFrame.h"
#include "support/IsolatedPorts.h"

namespace dln7w::test {

// The lines without their time stamps; a line without a proper stamp comes back with
// "<no stamp>" in front so that comparisons fail visibly.
inline QStringList Unstamped(const QStringList& lines) {
    static const QRegularExpression stamped(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: (.*)$"));
    QStringList messages;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = stamped.match(line);
        messages << (m.hasMatch() ? m.captured(1) : QStringLiteral("<no stamp>") + line);
    }
    return messages;
}

// Everything the session's log hands to a view, kept as a view would keep it (a clear empties
// it), for tests that drive the session without a window.
class LogRecorder final : public QObject {
  public:
    explicit LogRecorder(ConsoleSession& session) : session_(session) {
        connect(&session.Log(), &ConsoleLog::LinesReady, this,
                [this](const QString& lines) { lines_ << lines.split(QLatin1Char('\n')); });
        connect(&session.Log(), &ConsoleLog::Cleared, this, [this] { lines_.clear(); });
    }
    // The messages so far, after handing over every line logged until now.
    QStringList Messages() {
        session_.FlushLog();
        return Unstamped(lines_);
    }
    QString Last() {
        const QStringList all = Messages();
        return all.isEmpty() ? QString() : all.last();
    }

  private:
    ConsoleSession& session_;
    QStringList lines_;
};

// A control of a window by its object name; fails the test when missing.
template <class T>
T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr)
        qWarning("no control named %s", name);
    return control;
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

inline QString HexOf(const std::vector<uint8_t>& bytes) {
    return QString::fromLatin1(FrameToHex(bytes.data(), static_cast<long>(bytes.size())));
}

// Opens COM241 with a driver of its own: only possible once nobody else holds the port.
inline bool PortIsFree() {
    PlainOwnerQueue queue;
    SerialLink comm(queue, IsolatedPortRoots());
    comm.SetComPort(241);
    try {
        if (!comm.Open())
            return false;
    } catch (const SerialLinkError&) {
        return false;
    }
    comm.Close();
    return true;
}

}  // namespace dln7w::test
