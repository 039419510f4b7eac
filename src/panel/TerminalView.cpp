/*
 * Builds the text for a terminal where queued lines scroll above a redrawn block. Flush erases the
 * old block, emits the queue and draws the new block, in that order, because the cursor rests just
 * below the block and erasing counts rows upward from there. Block records the row count and
 * widths, Resize recomputes the count from those widths, and Erase uses it up. The returned
 * strings must reach the terminal in order, or the count no longer matches the screen.
 */
#include "panel/TerminalView.h"

#include <algorithm>

#include "terminal/TextFit.h"

namespace dln7w::panel {

namespace {

constexpr int PanelColumnWidth = 28;
// Bounds the queue between flushes when frames come faster than a terminal shows them.
constexpr std::size_t MaxQueuedLines = 4096;
constexpr const char* Grey = "\x1b[90m";
constexpr const char* Reset = "\x1b[0m";

// Measures in display columns, not bytes, which differ for non-ASCII captions; text already wide
// enough is returned unchanged.
std::string PadTo(std::string text, std::size_t width) {
    const std::size_t shown = DisplayColumns(text);
    if (shown < width)
        text.append(width - shown, ' ');
    return text;
}

}  // namespace

std::vector<std::string> RenderPanels(const std::vector<SimulatedPanel>& panels, int width,
                                      Language lang, DisplayStyle style) {
    // At least one, or the loop below would never advance: width 80 gives 2 per row, width 20
    // gives 0, raised to 1.
    const auto perRow = static_cast<std::size_t>(std::max(1, width / PanelColumnWidth));
    // The panels on the bus, each under the index it came with.
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (panels[i].Attached())
            shown.push_back(i);
    }
    std::vector<std::string> out;
    for (std::size_t first = 0; first < shown.size(); first += perRow) {
        const std::size_t last = std::min(shown.size(), first + perRow);
        std::vector<std::string> rows(1 + DisplayLines);
        for (std::size_t n = first; n < last; ++n) {
            const std::size_t i = shown[n];
            const PanelState& s = panels[i].State();
            // The last panel of a row gets no trailing blanks.
            const bool pad = n + 1 < last;
            const std::size_t w = PanelColumnWidth;
            // Cut one column short of the cell, so neighbouring captions stay at least a blank
            // apart.
            const std::string caption =
                FitToWidth(PanelCaption(static_cast<int>(i), s, lang), w - 1);
            rows[0] += pad ? PadTo(caption, w) : caption;
            const auto art = RenderDisplay(s, style);
            for (int l = 0; l < DisplayLines; ++l) {
                const std::string line = "  " + art[static_cast<std::size_t>(l)];
                rows[static_cast<std::size_t>(l) + 1] += pad ? PadTo(line, w) : line;
            }
        }
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

void TerminalView::AddLine(std::string line, bool important) {
    // Important lines count towards the limit but are queued even beyond it. A line refused here
    // shows up only in hidden_, not in the note that QueuedLines prints.
    if (!important && lines_.size() >= MaxQueuedLines) {
        ++hidden_;
        return;
    }
    lines_.push_back({std::move(line), important});
}

std::string TerminalView::Erase() {
    std::string out;
    // With no rows there must be no cursor movement: terminals take a count of 0 as 1 and would go
    // up into the scrolled lines.
    if (escapes_ && blockRows_ > 0) {
        // To the start of the block's first line, then clear to the end of the screen.
        out += "\r\x1b[" + std::to_string(blockRows_) + "A\x1b[J";
    }
    // Forgetting the block makes a second Erase return nothing.
    blockRows_ = 0;
    blockWidths_.clear();
    return out;
}

void TerminalView::Resize(std::size_t columns) {
    // A width of zero would divide by zero below; the former row count is kept.
    if (columns == 0)
        return;
    blockRows_ = 0;
    // Rounds up: 100 columns of text on a terminal 40 wide take 3 rows. An empty line still takes
    // one.
    for (std::size_t width : blockWidths_)
        blockRows_ += std::max<std::size_t>(1, (width + columns - 1) / columns);
}

std::string TerminalView::QueuedLines(std::size_t columns) {
    std::string out;
    std::size_t shown = 0;
    uint64_t hiddenNow = 0;
    std::size_t notePosition = 0;  // where the first left-out line would have been
    for (auto& line : lines_) {
        if (!line.Important && shown >= linesPerFlush_) {
            // With a limit of 2 and the queue a, b, c, X (important), d, the output is a, b, "… 2
            // lines not shown", X.
            if (hiddenNow++ == 0)
                notePosition = out.size();
            continue;
        }
        // Counts queued lines, not the rows they fold into, so a flush may print more rows than
        // the limit.
        if (!line.Important)
            ++shown;
        for (const auto& part : FoldToWidth(line.Text, columns)) out += part + "\n";
    }
    lines_.clear();
    if (hiddenNow > 0) {
        hidden_ += hiddenNow;
        const std::string note =
            "… " + std::to_string(hiddenNow) +
            (lang_ == Language::Russian ? " строк не показано" : " lines not shown");
        out.insert(notePosition, (escapes_ ? Grey + note + Reset : note) + "\n");
    }
    return out;
}

std::string TerminalView::Block(const std::vector<std::string>& block, std::size_t columns) {
    std::string out;
    if (!escapes_) {
        // Compares the lines before fitting, so a change of width alone prints nothing.
        if (block == lastBlock_)
            return out;
        lastBlock_ = block;
        for (const auto& line : block) out += FitToWidth(line, columns) + "\n";
        return out;
    }
    // One column short of the edge: a line that fills the last column would leave the
    // cursor waiting to wrap, and erasing to its end could take the last character.
    const std::size_t room = columns > 1 ? columns - 1 : columns;
    for (const auto& line : block) {
        const std::string fitted = FitToWidth(line, room);
        // The width after cutting, as it stands on screen; Resize relies on it.
        blockWidths_.push_back(DisplayColumns(fitted));
        out += fitted + "\x1b[K\n";
    }
    // Each line was cut to fit one row, so rows equal lines until a Resize.
    blockRows_ = block.size();
    return out;
}

std::string TerminalView::Flush(const std::vector<std::string>& block, std::size_t columns) {
    std::string out = Erase();
    out += QueuedLines(columns);
    out += Block(block, columns);
    return out;
}

}  // namespace dln7w::panel
