#pragma once
// Helpers of the session's tests (Qt Core only): the log read back as messages, frames as
// text, whether the virtual port is free.

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include "comm/SerialLink.h"
#include "platform/OwnerQueue.h"
#include "protocol/CommandFrame.h"
#include "session/ConsoleLog.h"
#include "session/ConsoleSession.h"
#include "session/LogTexts.h"
#include "support/IsolatedPorts.h"
#include "texts/OperatorTexts.h"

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

// The ports of a choice as a selector shows them.
inline QStringList Items(const PortChoice& choice) {
    QStringList items;
    for (const PortEntry& entry : choice.Ports)
        items << QString::fromStdString(PortEntryText(entry));
    return items;
}

inline QString HexOf(const std::vector<uint8_t>& bytes) {
    return QString::fromLatin1(FrameToHex(bytes.data(), static_cast<long>(bytes.size())));
}

// Opens COM241 with a driver of its own: only possible once nobody else holds the port.
inline bool PortIsFree() {
    PlainOwnerQueue queue;
    SerialLink comm(queue, IsolatedPortRoots());
    comm.SetComPort(241);
    if (!comm.Open())
        return false;
    comm.Close();
    return true;
}

}  // namespace dln7w::test
