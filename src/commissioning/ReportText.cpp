/*
 * Replaces unwanted characters one for one, so the text keeps its length and positions.
 */
#include "commissioning/ReportText.h"

namespace dln7w {

namespace {

bool Hidden(char16_t c) {
    return (c < 0x20 && c != u'\n') || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString ReportText(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;  // a whole pair: a character beyond the first plane
        } else if (Hidden(c.unicode()) || c.isSurrogate()) {
            out[i] = QLatin1Char('?');
        }
    }
    return out;
}

}  // namespace dln7w
