#include "panel/TerminalView.h"

#include <algorithm>

#include "panel/PanelRender.h"

namespace dln7w::panel {

namespace {

constexpr int PanelColumnWidth = 28;
// Bounds the queue between flushes when frames come faster than a terminal shows them.
constexpr std::size_t MaxQueuedLines = 4096;

std::string PadTo(std::string text, std::size_t width) {
    const std::size_t shown = VisibleWidth(text);
    if (shown < width)
        text.append(width - shown, ' ');
    return text;
}

// Cuts at `width` code points (captions carry no ANSI sequences).
std::string CutTo(const std::string& text, std::size_t width) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && points++ == width) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace

std::size_t VisibleWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B) {
            // CSI: ESC [ parameters final-letter.
            while (i + 1 < text.size() &&
                   !(text[i + 1] >= '@' && text[i + 1] <= '~' && text[i + 1] != '[')) {
                ++i;
            }
            ++i;
            continue;
        }
        if ((c & 0xC0) != 0x80)
            ++width;
    }
    return width;
}

std::vector<std::string> RenderPanels(const std::vector<SimulatedPanel>& panels, int width,
                                      Language lang) {
    const auto perRow = static_cast<std::size_t>(std::max(1, width / PanelColumnWidth));
    std::vector<std::string> out;
    for (std::size_t first = 0; first < panels.size(); first += perRow) {
        const std::size_t last = std::min(panels.size(), first + perRow);
        std::vector<std::string> rows(1 + DisplayLines);
        for (std::size_t i = first; i < last; ++i) {
            const PanelState& s = panels[i].State();
            const bool pad = i + 1 < last;
            const std::size_t w = PanelColumnWidth;
            const std::string caption = CutTo(PanelCaption(static_cast<int>(i), s, lang), w - 1);
            rows[0] += pad ? PadTo(caption, w) : caption;
            const auto art = RenderDisplay(s, true);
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
    if (!important && lines_.size() >= MaxQueuedLines) {
        ++hidden_;
        return;
    }
    lines_.push_back({std::move(line), important});
}

std::string TerminalView::Erase() {
    std::string out;
    if (blockHeight_ > 0) {
        // To the start of the block's first line, then clear to the end of the screen.
        out += "\r\x1b[" + std::to_string(blockHeight_) + "A\x1b[J";
    }
    blockHeight_ = 0;
    return out;
}

std::string TerminalView::Flush(const std::vector<std::string>& block) {
    std::string out = Erase();
    std::size_t shown = 0;
    uint64_t hiddenNow = 0;
    std::size_t notePosition = 0;  // where the first left-out line would have been
    for (auto& line : lines_) {
        if (!line.Important && shown >= linesPerFlush_) {
            if (hiddenNow++ == 0)
                notePosition = out.size();
            continue;
        }
        if (!line.Important)
            ++shown;
        out += line.Text + "\n";
    }
    lines_.clear();
    if (hiddenNow > 0) {
        hidden_ += hiddenNow;
        out.insert(notePosition,
                   "\x1b[90m… " + std::to_string(hiddenNow) +
                       (lang_ == Language::Russian ? " строк не показано" : " lines not shown") +
                       "\x1b[0m\n");
    }
    for (const auto& line : block) out += line + "\x1b[K\n";
    blockHeight_ = block.size();
    return out;
}

}  // namespace dln7w::panel
