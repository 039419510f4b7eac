/*
 * Cuts incoming text into lines and applies them to the bus one at a time. Feed keeps an
 * unfinished line between calls, so a chunk may split a command anywhere; ApplyBusCommand keeps
 * nothing and works on the bus and statistics handed to it. A line that changes nothing yields one
 * refusal, unless it is blank or starts with '#', which yields no text.
 */
#include "panel/BusCommands.h"

#include <optional>
#include <sstream>

#include "common/ComName.h"

namespace dln7w::panel {

namespace {

std::optional<uint8_t> Address(const std::string& text) {
    const std::optional<int32_t> value = ParseDecimalDigits(text, 3, true);
    // 255 is the broadcast address, which every panel hears; no panel owns it.
    if (!value || *value > 254)
        return std::nullopt;
    return static_cast<uint8_t>(*value);
}

std::string Told(bool machine, Language lang, const char* what, std::size_t index,
                 uint8_t address) {
    if (machine) {
        return std::string("PANEL ") + what + " index=" + std::to_string(index) +
               " address=" + std::to_string(address);
    }
    // Any word other than "added" reads as a removal in the sentences, while the machine line
    // carries the word as given.
    const bool added = std::string_view(what) == "added";
    if (lang == Language::Russian) {
        return "Табло №" + std::to_string(index) + " с адресом " + std::to_string(address) +
               (added ? " подключено к шине" : " снято с шины");
    }
    return "Panel #" + std::to_string(index) + " at address " + std::to_string(address) +
           (added ? " joined the bus" : " left the bus");
}

std::string Refused(bool machine, Language lang, const std::string& line) {
    std::string shown;
    for (const char c : line) shown += c >= 0x20 && c < 0x7F && c != '"' ? c : '?';
    if (machine)
        return "PANEL error text=\"" + shown + "\"";
    return (lang == Language::Russian ? "Команда шины не понята: "
                                      : "Bus command not understood: ") +
           shown + " (add N, remove N, remove #I)";
}

}  // namespace

std::vector<std::string> ApplyBusCommand(std::string_view line, PanelBus& bus,
                                         ConnectionStatistics& stats, bool machine, Language lang) {
    std::istringstream words{std::string(line)};
    std::string verb;
    std::string argument;
    std::string extra;
    words >> verb >> argument >> extra;
    if (verb.empty() || verb[0] == '#')
        return {};
    std::vector<std::string> told;
    if (verb == "add" && extra.empty()) {
        if (const auto address = Address(argument)) {
            const std::size_t index = bus.Add(*address);
            // The count-down counters sit in a vector, one element per panel, so it must grow with
            // the bus: Countdown throws for an index past its end.
            stats.AddPanel();
            told.push_back(Told(machine, lang, "added", index, *address));
            return told;
        }
    } else if (verb == "remove" && extra.empty() && !argument.empty()) {
        const bool byIndex = argument[0] == '#';
        const auto number = ParseDecimalDigits(byIndex ? argument.substr(1) : argument, 3, true);
        for (std::size_t i = 0; number && i < bus.Panels().size(); ++i) {
            const SimulatedPanel& panel = bus.Panels()[i];
            const bool chosen =
                byIndex ? i == static_cast<std::size_t>(*number) : panel.Address() == *number;
            if (chosen && bus.Remove(i))
                told.push_back(Told(machine, lang, "removed", i, panel.Address()));
        }
        // A number that does not parse or matches no panel leaves this empty and ends in the
        // refusal below, as does an add with address 255.
        if (!told.empty())
            return told;
    }
    told.push_back(Refused(machine, lang, std::string(line)));
    return told;
}

void CommandLines::Feed(std::string_view bytes, std::vector<std::string>& lines) {
    for (const char c : bytes) {
        if (c == '\n') {
            if (!skipping_)
                lines.push_back(pending_);
            pending_.clear();
            skipping_ = false;
        } else if (!skipping_ && c != '\r') {
            pending_.push_back(c);
            // The 257th character trips the limit: the line comes out as 35 characters, its first
            // 32 and the dots, and input is dropped up to the next '\n'.
            if (pending_.size() > MaxCommandLine) {
                // Told once as what it began with; the rest of it is no command either.
                lines.push_back(pending_.substr(0, 32) + "...");
                pending_.clear();
                skipping_ = true;
            }
        }
    }
}

}  // namespace dln7w::panel
