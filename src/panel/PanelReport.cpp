/*
 * Words the traffic on a panel bus in two styles: prose in Russian or English for a person, and
 * key=value lines for scripts. Small helpers build the shared fragments, and the exported
 * functions join them into lines for a frame, a skipped run, a connection or the whole session.
 * They return text instead of printing it and keep nothing between calls. Panels are matched to
 * their count-down statistics by position in bus.Panels(), so the bus and the statistics passed
 * together must use the same numbering.
 */
#include "panel/PanelReport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "panel/PanelRender.h"
#include "protocol/CommandFrame.h"

namespace dln7w::panel {

namespace {

// Fixed(12.3456, 3) gives "12.346". The buffer holds 63 characters, and snprintf cuts anything
// longer instead of overrunning it.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Works on its own copy of the text. The emptiness test comes first because back() on an empty
// string is undefined, as a text of spaces alone would end up.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The separator goes before each index except the first: {0, 2, 5} with ", " gives "0, 2, 5". An
// empty list gives empty text, so callers that need a word or a dash there test for it themselves.
std::string JoinIndices(const std::vector<int>& indices, const char* separator) {
    std::string text;
    for (int i : indices) {
        if (!text.empty())
            text += separator;
        text += std::to_string(i);
    }
    return text;
}

// The fields are written even when there are no gaps, so scripts find the same keys on each line.
// HumanCountdown leaves them out in that case.
std::string GapFields(const GapSummary& g) {
    return "gaps=" + std::to_string(g.Gaps) + " gap_min_ms=" + Fixed(g.MinMs, 3) +
           " gap_mean_ms=" + Fixed(g.MeanMs, 3) + " gap_max_ms=" + Fixed(g.MaxMs, 3) +
           " gap_sd_ms=" + Fixed(g.StdDevMs, 3);
}

std::string CountdownFields(const CountdownTraffic& c) {
    return "countdown=" + std::to_string(c.Frames) + " breaks=" + std::to_string(c.Breaks) +
           " last=" + std::to_string(c.LastValue) + " " + GapFields(c.Times.Gaps());
}

// The text grows with the data: the frame count is there even at zero, the intervals need at least
// one gap, and the last value and breaks need at least one frame.
std::string HumanCountdown(const CountdownTraffic& c, Language lang) {
    const bool ru = lang == Language::Russian;
    std::string text =
        (ru ? "обратный отсчёт: кадров " : "count-down: frames ") + std::to_string(c.Frames);
    const GapSummary g = c.Times.Gaps();
    if (g.Gaps > 0) {
        text += (ru ? ", интервал мин/сред/макс/σ " : ", interval min/mean/max/sd ") +
                Fixed(g.MinMs, 2) + "/" + Fixed(g.MeanMs, 2) + "/" + Fixed(g.MaxMs, 2) + "/" +
                Fixed(g.StdDevMs, 2) + (ru ? " мс" : " ms");
    }
    if (c.Frames > 0) {
        text += (ru ? ", последнее " : ", last ") + std::to_string(c.LastValue) +
                (ru ? ", разрывов " : ", breaks ") + std::to_string(c.Breaks);
    }
    return text;
}

// Addresses are collected in ascending order and the sort is stable, so equal counts stay in
// address order. With 7 frames each at 3 and 9 and 12 at 5, the line reads 5:12, 3:7, 9:7. The
// heading is returned even when no random frame was seen.
std::vector<std::string> HumanRandom(const BusStatistics& stats, Language lang) {
    const bool ru = lang == Language::Russian;
    std::vector<std::string> lines;
    lines.push_back(
        (ru ? "Случайные кадры другим адресам: " : "Random frames to other addresses: ") +
        std::to_string(stats.RandomTotal()) + (ru ? " (адрес:кадров)" : " (address:frames)"));
    std::vector<std::pair<uint64_t, int>> busiest;  // (frames, address)
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int a = 0; a < 256; ++a) {
        if (const uint64_t n = stats.RandomFrames(static_cast<uint8_t>(a)); n > 0)
            busiest.emplace_back(n, a);
    }
    // A load test spreads its frames over every address: the busiest few are worth reading,
    // the rest only as a count, or the table pushes the summary above it off the screen.
    std::stable_sort(busiest.begin(), busiest.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string line;
    const std::size_t shown = std::min(busiest.size(), RandomAddressesShown);
    for (std::size_t i = 0; i < shown; ++i)
        line += "  " + std::to_string(busiest[i].second) + ":" + std::to_string(busiest[i].first);
    if (!line.empty())
        lines.push_back(line);
    // Sums up the entries the line above left out. With 10 busy addresses and a limit of 8, more
    // is 2 and frames adds up entries 8 and 9.
    if (busiest.size() > shown) {
        const std::size_t more = busiest.size() - shown;
        uint64_t frames = 0;
        for (std::size_t i = shown; i < busiest.size(); ++i) frames += busiest[i].first;
        // The Russian text sets its numbers after a colon, so it needs no plural forms; the
        // English one picks singular or plural for each count.
        lines.push_back(ru ? "  … и ещё адресов: " + std::to_string(more) +
                                 ", кадров: " + std::to_string(frames)
                           : "  … and " + std::to_string(more) +
                                 (more == 1 ? " more address: " : " more addresses: ") +
                                 std::to_string(frames) + (frames == 1 ? " frame" : " frames"));
    }
    return lines;
}

}  // namespace

// Shows the time in the local time zone. micros is the part within the second, 0 to 999999, padded
// to six digits: 5 becomes ".000005".
std::string ClockText(int64_t epochSeconds, int64_t micros) {
    const auto seconds = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    // The _r form fills our own struct, whereas localtime returns storage shared by the whole
    // process.
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06lld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long long>(micros));
    return text;
}

// Integer division keeps each microsecond exact where a double might round: 12000345 gives
// "12.000345". The time must not be negative, since % keeps the sign and would put a second minus
// into the fraction.
std::string SecondsText(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return text;
}

// Without its spaces the hex is a single token, so a key=value line can still be split at blanks.
std::string CompactHex(const uint8_t* bytes, std::size_t count) {
    std::string text = FrameToHex(bytes, static_cast<long>(count));
    std::erase(text, ' ');
    return text;
}

std::string HumanFrameLine(const std::string& clock, const BusFrame& frame,
                           const std::vector<int>& acted, Language lang) {
    const bool ru = lang == Language::Russian;
    std::string line = clock + "  " + Trimmed(FrameToHex(frame.Bytes)) + "  ";
    // With a bad checksum the command and value bytes mean nothing certain, so the line stops at
    // the raw hex and does not describe them.
    if (!frame.ChecksumOk)
        return line + "BAD CHECKSUM";
    line += "OK  " + DescribeCommand(frame.Command(), frame.Value(), lang) + "  -> ";
    if (acted.empty())
        return line + (ru ? "нет табло" : "no panel");
    // Russian uses one word for a single panel and for several; English needs the plural, as in
    // "panels 0, 2".
    return line + (ru ? "табло " : (acted.size() == 1 ? "panel " : "panels ")) +
           JoinIndices(acted, ", ");
}

// addr, code and value are written even when the checksum is bad, so a script has to look at
// status before using them. The text comes last and in quotes because it can contain spaces.
std::string MachineFrameLine(int64_t tUs, const BusFrame& frame, const std::vector<int>& acted,
                             Language lang) {
    // The dash keeps the key from having an empty value, and the comma has no space after it so
    // that the list stays one token.
    const std::string panels = acted.empty() ? "-" : JoinIndices(acted, ",");
    return "FRAME t=" + SecondsText(tUs) +
           " hex=" + CompactHex(frame.Bytes.data(), frame.Bytes.size()) +
           " status=" + (frame.ChecksumOk ? "OK" : "BAD_CHECKSUM") +
           " addr=" + std::to_string(frame.Address()) + " code=" + std::to_string(frame.Command()) +
           " value=" + std::to_string(frame.Value()) +
           " kind=" + std::string(CommandKind(frame.Command())) + " panels=" + panels + " text=\"" +
           DescribeCommand(frame.Command(), frame.Value(), lang) + "\"";
}

std::string HumanSkippedLine(const SkipRun& run, Language lang) {
    const bool ru = lang == Language::Russian;
    std::string line = run.Clock + "  ";
    if (!run.Head.empty()) {
        line += Trimmed(FrameToHex(run.Head.data(), static_cast<long>(run.Head.size())));
        // Head may hold only the start of the run. The ellipsis tells that more was skipped than
        // is shown, for example 40 bytes with 16 of them in Head.
        line += run.Bytes > run.Head.size() ? " …  " : "  ";
    }
    line += (ru ? "пропущено байт: " : "skipped bytes: ") + std::to_string(run.Bytes);
    if (run.BadFrames > 0)
        line += (ru ? ", неверных кадров: " : ", bad frames: ") + std::to_string(run.BadFrames);
    return line;
}

// hex covers only the bytes kept in Head, so it can be shorter than the bytes field suggests.
std::string MachineSkippedLine(const SkipRun& run) {
    return "SKIP t=" + SecondsText(run.TimeUs) + " bytes=" + std::to_string(run.Bytes) +
           " bad=" + std::to_string(run.BadFrames) +
           " hex=" + (run.Head.empty() ? "-" : CompactHex(run.Head.data(), run.Head.size()));
}

std::string MachinePortLine(int64_t tUs, bool opened) {
    // One operand has to be a std::string, because two C strings cannot be joined with +.
    return std::string(opened ? "OPEN" : "CLOSE") + " t=" + SecondsText(tUs);
}

std::string HumanConnectionOpened(const std::string& clock, uint64_t number, Language lang) {
    const bool ru = lang == Language::Russian;
    return clock + "  " + (ru ? "соединение " : "connection ") + std::to_string(number) +
           (ru ? ": порт открыт программой" : ": port opened by a program");
}

// Rates are taken up to the moment of closing, not of printing, so a late report does not thin
// them out. Panel addresses, in contrast, are read from the bus as it stands at the call.
std::vector<std::string> HumanConnectionSummary(const std::string& clock,
                                                const ClosedConnection& connection,
                                                const PanelBus& bus, Language lang) {
    const bool ru = lang == Language::Russian;
    const BusStatistics& stats = connection.Stats;
    const TrafficRates total = stats.Total(connection.ClosedUs);
    std::vector<std::string> lines;
    lines.push_back(clock + "  " + (ru ? "соединение " : "connection ") +
                    std::to_string(connection.Number) +
                    (ru ? " закрыто через " : " closed after ") + Fixed(total.Seconds, 1) +
                    (ru ? " с: кадров " : " s: frames ") + std::to_string(total.Counts.Frames) +
                    (ru ? ", байт " : ", bytes ") + std::to_string(total.Counts.Bytes) + "; " +
                    HumanRatesText(total, lang));
    for (std::size_t i = 0; i < bus.Panels().size(); ++i) {
        // Panels that got no count-down frames on this connection are left out. The others keep
        // their own index, so the numbers printed may have holes.
        if (stats.Countdown(i).Frames == 0)
            continue;
        lines.push_back(std::string("  ") + (ru ? "№" : "#") + std::to_string(i) +
                        (ru ? " адрес " : " addr ") + std::to_string(bus.Panels()[i].Address()) +
                        ": " + HumanCountdown(stats.Countdown(i), lang));
    }
    if (stats.BroadcastCountdown().Frames > 0) {
        lines.push_back(std::string("  ") + (ru ? "Всем (255): " : "Broadcast (255): ") +
                        HumanCountdown(stats.BroadcastCountdown(), lang));
    }
    if (stats.RandomTotal() > 0) {
        lines.push_back(
            std::string("  ") +
            (ru ? "случайных кадров другим адресам: " : "random frames to other addresses: ") +
            std::to_string(stats.RandomTotal()));
    }
    return lines;
}

// Unlike the human version, this writes a line for each panel and one for broadcast even when
// their counts are zero, so the number of lines depends only on the bus.
std::vector<std::string> MachineConnectionSummary(const ClosedConnection& connection,
                                                  const PanelBus& bus) {
    const BusStatistics& stats = connection.Stats;
    const std::string n = std::to_string(connection.Number);
    std::vector<std::string> lines;
    // The connection number travels inside the kind text, giving "STATS connection n=3 t=...". The
    // temporary string behind c_str() lives until the end of the full statement, long enough for
    // the call.
    lines.push_back(MachineRatesLine(("connection n=" + n).c_str(), connection.ClosedUs,
                                     stats.Total(connection.ClosedUs)) +
                    " opened=" + SecondsText(connection.OpenedUs) +
                    " random=" + std::to_string(stats.RandomTotal()));
    for (std::size_t i = 0; i < bus.Panels().size(); ++i) {
        lines.push_back("STATS connection_panel n=" + n + " index=" + std::to_string(i) +
                        " address=" + std::to_string(bus.Panels()[i].Address()) + " " +
                        CountdownFields(stats.Countdown(i)));
    }
    lines.push_back("STATS connection_broadcast n=" + n + " " +
                    CountdownFields(stats.BroadcastCountdown()));
    return lines;
}

// LineShare is a fraction, so 0.25 is shown as "25.0 %". Both the connection summary and the
// session summary end their first line with this text.
std::string HumanRatesText(const TrafficRates& r, Language lang) {
    const bool ru = lang == Language::Russian;
    return Fixed(r.FramesPerSecond, 1) + (ru ? " кадр/с, " : " frames/s, ") +
           Fixed(r.BytesPerSecond, 0) + (ru ? " байт/с, линия " : " bytes/s, line ") +
           Fixed(r.LineShare * 100.0, 1) + (ru ? " %, ошибок " : " %, bad ") +
           std::to_string(r.Counts.BadFrames) + (ru ? ", пропущено байт " : ", skipped ") +
           std::to_string(r.Counts.SkippedBytes);
}

// The line ends without a space or newline because callers append fields of their own, each with a
// leading space.
std::string MachineRatesLine(const char* kind, int64_t tUs, const TrafficRates& r) {
    return std::string("STATS ") + kind + " t=" + SecondsText(tUs) +
           " seconds=" + Fixed(r.Seconds, 6) + " frames=" + std::to_string(r.Counts.Frames) +
           " bytes=" + std::to_string(r.Counts.Bytes) + " fps=" + Fixed(r.FramesPerSecond, 2) +
           " bytes_per_s=" + Fixed(r.BytesPerSecond, 2) +
           " line_pct=" + Fixed(r.LineShare * 100.0, 2) +
           " bad=" + std::to_string(r.Counts.BadFrames) +
           " skipped=" + std::to_string(r.Counts.SkippedBytes);
}

// The order is fixed: totals, exceptional counts, panels, broadcast, random frames. Panels without
// any count-down traffic are listed here too, since their final display state is of interest as
// well.
std::vector<std::string> HumanSummary(const BusStatistics& stats, const PanelBus& bus,
                                      const LoopCounters& counters, int64_t nowUs, Language lang) {
    const bool ru = lang == Language::Russian;
    const TrafficRates total = stats.Total(nowUs);
    std::vector<std::string> lines;
    lines.push_back((ru ? "Итоги за " : "Summary over ") + Fixed(total.Seconds, 1) +
                    (ru ? " с, соединений " : " s, connections ") +
                    std::to_string(counters.Connections) + (ru ? ": кадров " : ": frames ") +
                    std::to_string(total.Counts.Frames) + (ru ? ", байт " : ", bytes ") +
                    std::to_string(total.Counts.Bytes) + "; " + HumanRatesText(total, lang));
    std::string extras;
    // Leaves out zero counts and puts "; " between the rest. If all four are zero, extras stays
    // empty and its line is dropped.
    const auto add = [&extras](const char* label, uint64_t count) {
        if (count > 0)
            extras += (extras.empty() ? "" : "; ") + std::string(label) + std::to_string(count);
    };
    add(ru ? "байт неполного кадра в конце: " : "bytes of an incomplete frame at the end: ",
        counters.PendingBytes);
    add(ru ? "кадров отправлено эхом: " : "frames echoed: ", counters.Echoed);
    add(ru ? "эхо потеряно: " : "echoes dropped: ", counters.EchoDropped);
    add(ru ? "строк кадров не показано: " : "frame lines not shown: ", counters.HiddenLines);
    if (!extras.empty())
        lines.push_back(extras);
    for (std::size_t i = 0; i < bus.Panels().size(); ++i) {
        // A panel taken off the bus can still be in Panels(), so it is marked instead of skipped
        // and the indices keep matching the statistics.
        const char* removed = bus.Panels()[i].Attached() ? ""
                              : ru                       ? " (снято с шины)"
                                                         : " (removed)";
        lines.push_back(PanelCaption(static_cast<int>(i), bus.Panels()[i].State(), lang) + removed +
                        "; " + HumanCountdown(stats.Countdown(i), lang));
    }
    if (stats.BroadcastCountdown().Frames > 0) {
        lines.push_back((ru ? "Всем (255): " : "Broadcast (255): ") +
                        HumanCountdown(stats.BroadcastCountdown(), lang));
    }
    // The range-for keeps the returned vector alive for the whole loop, so its strings can be
    // moved out instead of copied.
    for (auto& line : HumanRandom(stats, lang)) lines.push_back(std::move(line));
    return lines;
}

// Writes one total line, one line per panel, the broadcast line, the random addresses and an end
// mark. The extra counters follow the common rate fields on the total line and are written even
// when zero.
std::vector<std::string> MachineSummary(const BusStatistics& stats, const PanelBus& bus,
                                        const LoopCounters& counters, int64_t nowUs) {
    std::vector<std::string> lines;
    lines.push_back(MachineRatesLine("total", nowUs, stats.Total(nowUs)) +
                    " pending=" + std::to_string(counters.PendingBytes) +
                    " random=" + std::to_string(stats.RandomTotal()) +
                    " echoed=" + std::to_string(counters.Echoed) +
                    " echo_dropped=" + std::to_string(counters.EchoDropped) +
                    " connections=" + std::to_string(counters.Connections));
    for (std::size_t i = 0; i < bus.Panels().size(); ++i) {
        const SimulatedPanel& panel = bus.Panels()[i];
        const PanelState& s = panel.State();
        // address is the one in the panel's present state, while start_address is asked of the
        // panel separately, so a script can compare them. removed=1 appears only for a panel off
        // the bus; without the key the panel is attached.
        lines.push_back(
            "STATS panel index=" + std::to_string(i) + " address=" + std::to_string(s.Address) +
            " start_address=" + std::to_string(panel.StartAddress()) + " mode=" + ModeName(s.Mode) +
            " color=" + ColorName(s.Color) + " number=" + std::to_string(s.Number) +
            " segment=" + std::to_string(s.Segment) + " digits=" + ReadDisplay(s.Segments, '_') +
            " " + CountdownFields(stats.Countdown(i)) + (panel.Attached() ? "" : " removed=1"));
    }
    lines.push_back("STATS broadcast " + CountdownFields(stats.BroadcastCountdown()));
    // Addresses come in ascending order with no limit on their number, unlike the shortened human
    // list. Those without frames are left out, and a script should read a missing address as zero.
    for (int a = 0; a < 256; ++a) {
        const uint64_t n = stats.RandomFrames(static_cast<uint8_t>(a));
        if (n > 0) {
            lines.push_back("STATS random address=" + std::to_string(a) +
                            " frames=" + std::to_string(n));
        }
    }
    // A closing line lets a reader of the stream know the summary is complete, as the number of
    // random lines varies.
    lines.push_back("STATS end");
    return lines;
}

}  // namespace dln7w::panel
