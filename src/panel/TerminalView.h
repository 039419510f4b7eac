#pragma once
// The live view on a terminal: frame lines scroll above a block that redraws in place
// (the panels' displays and a status line). Produces text with ANSI control sequences;
// the caller writes it out.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "panel/CommandText.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {

// Characters a terminal shows for `text`: UTF-8 code points outside ANSI sequences.
std::size_t VisibleWidth(const std::string& text);

// The panels side by side (caption above each drawing), as many per row as `width` allows.
std::vector<std::string> RenderPanels(const std::vector<SimulatedPanel>& panels, int width,
                                      Language lang);

// Thread safety: none; owned by the panel's single loop.
class TerminalView {
  public:
    // At most `linesPerFlush` ordinary lines are printed per flush; the rest are counted.
    explicit TerminalView(std::size_t linesPerFlush, Language lang)
        : linesPerFlush_(linesPerFlush), lang_(lang) {}

    // An ordinary line (a frame) may be left out when too many come; an important one
    // (port opened or closed) never is.
    void AddLine(std::string line, bool important = false);
    bool HasLines() const { return !lines_.empty(); }

    // Erases the block drawn last, prints the queued lines and draws `block` below them.
    std::string Flush(const std::vector<std::string>& block);
    // Erases the block drawn last (before the program prints its final lines).
    std::string Erase();

    uint64_t HiddenLines() const { return hidden_; }

  private:
    struct Line {
        std::string Text;
        bool Important;
    };

    std::size_t linesPerFlush_;
    Language lang_;
    std::deque<Line> lines_;
    std::size_t blockHeight_ = 0;
    uint64_t hidden_ = 0;
};

}  // namespace dln7w::panel
