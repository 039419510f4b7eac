#pragma once
// What the commands print: lines on standard output, a progress line drawn over itself on a
// terminal's standard error, and whether escape sequences may colour them. A closed output
// (a pipe whose reader left) is noticed and told, never fatal.

#include <cstdio>
#include <string_view>

#include <QJsonObject>
#include <QString>

namespace dln7w::cli {

// The libraries' words (UTF-8) as text to print.
QString Utf8(std::string_view text);
// One JSON object on one line, for a script.
QString CompactJson(const QJsonObject& object);

// Thread safety: one thread.
class Output {
  public:
    // Looks at the standard streams and the environment (NO_COLOR, TERM).
    Output();

    // A line on standard output.
    void Line(const QString& text);
    // Bytes on standard output as they are (a drawing, an echoed key).
    void Raw(std::string_view bytes);
    // A line on standard error.
    void Error(const QString& text);
    // On a terminal's standard error only: `text` in place of the previous progress line.
    void Progress(const QString& text);
    // The progress line is taken away (before a summary, at the end).
    void EndProgress();

    // Standard output is a terminal that takes colour.
    bool Colour() const { return colour_; }
    bool ErrorIsTerminal() const { return errorTerminal_; }
    // Standard output could not be written (its reader left).
    bool Closed() const { return closed_; }

  private:
    void Write(std::FILE* stream, std::string_view bytes);

    bool colour_ = false;
    bool errorTerminal_ = false;
    bool errorEscapes_ = false;
    bool progressShown_ = false;
    bool closed_ = false;
};

}  // namespace dln7w::cli
