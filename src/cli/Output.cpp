/*
 * Funnels all printing through Write, which flushes each piece and remembers in closed_ when
 * standard output first fails. Line, Raw and Error call EndProgress first, so a progress line
 * still on the terminal is erased before other text lands on it. progressShown_ links them:
 * Progress sets it only after drawing a line that can be erased, and EndProgress clears it.
 */
#include "cli/Output.h"

#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>

#include "cli/Terminal.h"
#include "terminal/SegmentArt.h"
#include "terminal/TextFit.h"

namespace dln7w::cli {

namespace {

constexpr std::string_view EraseLine = "\r\x1b[K";

}  // namespace

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString CompactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

Output::Output() {
    const bool escapes = TerminalTakesEscapes(std::getenv("NO_COLOR"), std::getenv("TERM"));
    // Colour follows standard output and erasing follows standard error, so redirecting the output
    // to a file drops the colour but keeps the progress line.
    colour_ = IsTerminal(Stream::Output) && escapes;
    errorTerminal_ = IsTerminal(Stream::Error);
    errorEscapes_ = errorTerminal_ && escapes;
}

void Output::Write(std::FILE* stream, std::string_view bytes) {
    if (stream == stdout && closed_)
        return;
    // fwrite may only fill the buffer; a reader that left often shows first at the flush, so both
    // results count.
    const bool failed = std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() ||
                        std::fflush(stream) != 0;
    if (failed && stream == stdout)
        closed_ = true;
}

void Output::Line(const QString& text) {
    EndProgress();
    Write(stdout, (text + QLatin1Char('\n')).toStdString());
}

void Output::Raw(std::string_view bytes) {
    EndProgress();
    Write(stdout, bytes);
}

void Output::Error(const QString& text) {
    EndProgress();
    Write(stderr, (text + QLatin1Char('\n')).toStdString());
}

void Output::Progress(const QString& text) {
    if (!errorTerminal_)
        return;
    // Cut to the terminal's width: a wrapped line could not be drawn over.
    const int columns = TerminalColumns(Stream::Error);
    std::string line = text.toStdString();
    // One column stays free: 80 columns leave 79 for text. An unknown width (0) leaves the text
    // uncut.
    if (columns > 1)
        line = FitToWidth(line, static_cast<std::size_t>(columns - 1));
    if (errorEscapes_) {
        Write(stderr, std::string(EraseLine) + line);
    } else {
        // No erasing: each figure on a line of its own.
        Write(stderr, line + "\n");
        // progressShown_ stays false here, so EndProgress sends no escape sequence to a terminal
        // that does not take them.
        return;
    }
    progressShown_ = true;
}

void Output::EndProgress() {
    if (!progressShown_)
        return;
    progressShown_ = false;
    Write(stderr, EraseLine);
}

}  // namespace dln7w::cli
