#pragma once
// The log's entries as the command line prints them: the exchange window's reading (time,
// direction, bytes in hex, what they mean) as a line of text, or as a line of JSON for a
// script.

#include <cstdint>
#include <vector>

#include <QString>

#include "session/LogEntry.h"

namespace dln7w::cli {

// Thread safety: one thread; entries come in the order they were logged.
class TrafficText {
  public:
    // `json`: JSON lines; else text, its direction coloured when `colour`.
    TrafficText(bool json, bool colour) : json_(json), colour_(colour) {}

    // The entry's line (no line end). Received blocks are read with the unfinished frame the
    // connection's previous block left; a connection's start or end forgets it.
    QString Line(const LogEntry& entry);
    // The line that tells `count` entries were not printed (output could not keep up).
    QString SkippedLine(uint64_t count) const;

  private:
    QString TextLine(const LogEntry& entry, const QString& meaning) const;
    QString JsonLine(const LogEntry& entry, const QString& meaning,
                     const std::vector<uint8_t>& carry) const;

    bool json_;
    bool colour_;
    std::vector<uint8_t> carry_;
};

}  // namespace dln7w::cli
