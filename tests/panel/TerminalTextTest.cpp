// Fitting the panel's texts to a terminal: display columns, cutting, folding, the live view
// in a narrow terminal and without escape sequences.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/PanelOptions.h"
#include "panel/TerminalView.h"
#include "terminal/TextFit.h"

namespace dln7w::panel {
namespace {

// Every line of `text` (escape sequences included) fits in `columns`.
bool FitsIn(const std::string& text, std::size_t columns) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (DisplayColumns(text.substr(start, end - start)) > columns)
            return false;
        start = end + 1;
    }
    return true;
}

TEST(TextFit, CountsDisplayColumnsNotBytes) {
    struct Case {
        const char* text;
        std::size_t columns;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"Итоги", 5},                     // two bytes a letter, one column
        {"№0 σ …", 6},                    // three-byte characters, one column each
        {"\x1b[90mграница\x1b[0m", 7},    // escape sequences take no room
        {"e\xcc\x81", 1},                 // e and a combining acute accent
        {"\xe6\x97\xa5\xe6\x9c\xac", 4},  // two wide characters
        {"\xff\xd0", 2},                  // bytes that are no UTF-8: one column each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DisplayColumns(c.text), c.columns);
    }
}

TEST(TextFit, CutsAtCharactersAndKeepsColoursClosed) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::string fitted;
    };
    const Case cases[] = {
        {"Итоги за 12 с", 5, "Итоги"},
        {"abc", 5, "abc"},
        {"\x1b[90mабвгд\x1b[0m", 3, "\x1b[90mабв\x1b[0m"},
        {"abc\x1b[0mdef", 3, "abc\x1b[0m"},
        // A wide character that does not fit whole is left out.
        {"\xe6\x97\xa5\xe6\x9c\xac", 3, "\xe6\x97\xa5"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FitToWidth(c.text, c.columns), c.fitted);
    }
}

TEST(TextFit, FoldsAtBlanks) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"short", 20, {"short"}},
        // "соединение 2 закрыто" is exactly 20 columns; folded lines are indented by two.
        {"соединение 2 закрыто через 12.3 с: кадров 4000",
         20,
         {"соединение 2 закрыто", "  через 12.3 с:", "  кадров 4000"}},
        {"abcdefghijklmnopqrstuvwxyz", 10, {"abcdefghij", "  klmnopqr", "  stuvwxyz"}},
        // Blanks inside a line are kept as they are, blanks at a fold are dropped.
        {"12:00  6E 00  OK", 80, {"12:00  6E 00  OK"}},
        {"  3:1  5:2", 80, {"  3:1  5:2"}},
        {"aaaa  bbbb  ", 6, {"aaaa", "  bbbb"}},
        {"as it is", 0, {"as it is"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FoldToWidth(c.text, c.columns), c.lines);
    }
    const std::string summary =
        "Итоги за 185.0 с, соединений 2: кадров 61234, байт 306170; 331.0 кадр/с, 1655 байт/с, "
        "линия 86.2 %, ошибок 0, пропущено байт 0";
    for (std::size_t columns = 8; columns <= 120; ++columns) {
        SCOPED_TRACE(columns);
        for (const auto& line : FoldToWidth(summary, columns))
            EXPECT_LE(DisplayColumns(line), columns) << line;
    }
}

TEST(TerminalView, EscapesOnlyWhereTheTerminalTakesThem) {
    struct Case {
        const char* noColor;
        const char* term;
        bool escapes;
    };
    const Case cases[] = {
        {nullptr, "xterm-256color", true},
        {"", "xterm", true},  // an empty NO_COLOR is unset
        {"1", "xterm", false},
        {nullptr, "dumb", false},
        {"yes", "dumb", false},
        {nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.noColor ? c.noColor : "-") + " " + (c.term ? c.term : "-"));
        EXPECT_EQ(TerminalTakesEscapes(c.noColor, c.term), c.escapes);
    }
}

TEST(TerminalView, EveryLineFitsAnEightyColumnTerminal) {
    TerminalView view(10, Language::Russian, true);
    const std::string status =
        "\x1b[90mttyV0 = COM241 | 333.3 кадр/с, 1667 байт/с, линия 86.8 %, ошибок 0, "
        "пропущено байт 0 | соединение 2, 12 с | порт открыт\x1b[0m";
    ASSERT_GT(DisplayColumns(status), 80u);
    view.AddLine(
        "12:34:56.123456  6E 00 C2 1E B2  OK  красный 123  -> табло 0, 1, 2, 3, 4, 5, "
        "6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20");
    const std::string out = view.Flush({"№0 адрес 0: красный 123", status}, 80);
    EXPECT_TRUE(FitsIn(out, 80)) << out;
    // The block is cut a column short of the edge: no line wraps, so the next redraw climbs
    // exactly its two lines and clears them, leaving nothing behind.
    EXPECT_EQ(view.Flush({"x"}, 80).rfind("\r\x1b[2A\x1b[J", 0), 0u);
    // Narrowed to 40 columns, a terminal that rewraps shows the 79-column line on two rows.
    view.Flush({"x", std::string(79, 'y')}, 80);
    view.Resize(40);
    EXPECT_EQ(view.Erase(), "\r\x1b[3A\x1b[J");
}

TEST(TerminalView, WithoutEscapesTheBlockIsPrintedWhenItChanges) {
    TerminalView view(1, Language::English, false);
    for (int i = 0; i < 3; ++i) view.AddLine("frame " + std::to_string(i));
    const std::string first = view.Flush({"#0 addr 0: red 1", "  ..."}, 80);
    EXPECT_EQ(first, "frame 0\n… 2 lines not shown\n#0 addr 0: red 1\n  ...\n");
    view.AddLine("frame 3");
    EXPECT_EQ(view.Flush({"#0 addr 0: red 1", "  ..."}, 80), "frame 3\n");
    EXPECT_EQ(view.Flush({"#0 addr 0: red 2", "  ..."}, 80), "#0 addr 0: red 2\n  ...\n");
    EXPECT_EQ(view.Erase(), "");
}

TEST(PanelUsage, NamesTheVirtualPortFolder) {
    for (const Language lang : {Language::Russian, Language::English}) {
        const std::string usage = PanelUsage(lang, "/run/user/1000/dln7w");
        EXPECT_NE(usage.find("/run/user/1000/dln7w\n"), std::string::npos);
        EXPECT_NE(usage.find("$XDG_RUNTIME_DIR/dln7w"), std::string::npos);
        EXPECT_NE(usage.find("/tmp/dln7w-<uid>"), std::string::npos);
        EXPECT_TRUE(FitsIn(usage, 80)) << usage;
    }
}

}  // namespace
}  // namespace dln7w::panel
