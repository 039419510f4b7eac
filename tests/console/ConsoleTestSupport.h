#pragma once
// Helpers of the console window tests: the log read back as messages, and frames as text.

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "console/TfmMain.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {

// The log's lines without their time stamps; a line without a proper stamp comes back with
// "<no stamp>" in front so that comparisons fail visibly.
inline QStringList LogMessages(const TfmMain& window) {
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

inline QString HexOf(const std::vector<uint8_t>& bytes) {
    return QString::fromLatin1(FrameToHex(bytes.data(), static_cast<long>(bytes.size())));
}

}  // namespace dln7w::test
