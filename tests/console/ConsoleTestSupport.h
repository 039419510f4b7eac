#pragma once
// Helpers of the console window tests: the log read back as messages, and frames as text.

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "comm/Comm32.h"
#include "console/LogView.h"
#include "console/TfmMain.h"
#include "platform/OwnerQueue.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {

// The log's lines without their time stamps, after handing the view every line logged so far;
// a line without a proper stamp comes back with "<no stamp>" in front so that comparisons fail
// visibly.
inline QStringList LogMessages(TfmMain& window) {
    window.FlushLog();
    static const QRegularExpression stamped(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: (.*)$"));
    QStringList messages;
    const QString text = window.mLog->toPlainText();
    if (text.isEmpty())
        return messages;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = stamped.match(line);
        messages << (m.hasMatch() ? m.captured(1) : QStringLiteral("<no stamp>") + line);
    }
    return messages;
}

// The last message of the log, or an empty text while it has none.
inline QString LastMessage(TfmMain& window) {
    const QStringList messages = LogMessages(window);
    return messages.isEmpty() ? QString() : messages.last();
}

inline QString HexOf(const std::vector<uint8_t>& bytes) {
    return QString::fromLatin1(FrameToHex(bytes.data(), static_cast<long>(bytes.size())));
}

// Opens COM241 with a driver of its own: only possible once nobody else holds the port.
inline bool PortIsFree() {
    PlainOwnerQueue queue;
    TComm32 comm(queue);
    comm.DevicePath = "//./COM241";
    try {
        if (!comm.Open())
            return false;
    } catch (const ECommsError&) {
        return false;
    }
    comm.Close();
    return true;
}

}  // namespace dln7w::test
