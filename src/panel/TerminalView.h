#pragma once
// The live view on a terminal: frame lines scroll above a block that redraws in place
// (the panels' displays and a status line). Produces the text; the caller writes it out.
//
// Every line is fitted to the terminal's width, so none wraps and the block's height is
// known when it is erased. Without escape sequences (NO_COLOR, TERM=dumb) nothing can be
// redrawn in place: the block is printed again, below the scrolling lines, when it changed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "panel/CommandText.h"
#include "panel/PanelRender.h"
#include "panel/SimulatedPanel.h"

namespace dln7w::panel {

// The panels side by side (caption above each drawing), as many per row as `width` allows.
std::vector<std::string> RenderPanels(const std::vector<SimulatedPanel>& panels, int width,
                                      Language lang, DisplayStyle style);

// Thread safety: none; owned by the panel's single loop.
class TerminalView {
  public:
    // At most `linesPerFlush` ordinary lines are printed per flush; the rest are counted.
    TerminalView(std::size_t linesPerFlush, Language lang, bool escapes)
        : linesPerFlush_(linesPerFlush), lang_(lang), escapes_(escapes) {}

    // An ordinary line (a frame) may be left out when too many come; an important one
    // (a connection opened or closed) never is.
    void AddLine(std::string line, bool important = false);
    bool HasLines() const { return !lines_.empty(); }

    // Erases the block drawn last, prints the queued lines folded to `columns` and draws
    // `block` below them, each line cut to fit.
    std::string Flush(const std::vector<std::string>& block, std::size_t columns);
    // Erases the block drawn last (before the program prints its final lines).
    std::string Erase();
    // The terminal is now `columns` wide: a terminal that rewraps its lines may have made
    // the block taller.
    void Resize(std::size_t columns);

    uint64_t HiddenLines() const { return hidden_; }

  private:
    struct Line {
        std::string Text;
        bool Important;
    };

    std::string QueuedLines(std::size_t columns);
    std::string Block(const std::vector<std::string>& block, std::size_t columns);

    std::size_t linesPerFlush_;
    Language lang_;
    bool escapes_;
    std::deque<Line> lines_;
    std::vector<std::size_t> blockWidths_;  // columns of each block line on screen
    std::size_t blockRows_ = 0;             // screen rows the block takes
    std::vector<std::string> lastBlock_;    // without escape sequences: the block printed last
    uint64_t hidden_ = 0;
};

}  // namespace dln7w::panel
