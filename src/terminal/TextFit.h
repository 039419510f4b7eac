#pragma once
// Fitting text to a terminal's width, counted in display columns rather than bytes: the
// texts are UTF-8 (Russian) and may carry colour escape sequences.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dln7w {

// Columns a terminal gives `text`: escape sequences and combining marks none, wide (East
// Asian) characters two, every other character one; a byte that is no UTF-8 counts one.
std::size_t DisplayColumns(std::string_view text);

// `text` cut to at most `columns` columns, never inside a character or an escape sequence.
// When the cut drops part of a text with escape sequences, a colour reset ends it.
std::string FitToWidth(std::string_view text, std::size_t columns);

// `text` folded into lines of at most `columns` columns, at blanks where it can be (a word
// wider than a line is cut); folded lines are indented by `indent` blanks. For text without
// escape sequences. A width of 0 leaves the text as it is.
std::vector<std::string> FoldToWidth(std::string_view text, std::size_t columns,
                                     std::size_t indent = 2);

}  // namespace dln7w
