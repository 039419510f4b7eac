#include "cli/CheckView.h"

#include "cli/Terminal.h"
#include "commissioning/CheckTexts.h"
#include "terminal/SegmentArt.h"
#include "terminal/TextFit.h"

namespace dln7w::cli {

namespace {

constexpr const char* Indent = "    ";

ArtColour ArtColourOf(LitColour colour) {
    switch (colour) {
        case LitColour::Green:
            return ArtColour::Green;
        case LitColour::Red:
            return ArtColour::Red;
        case LitColour::Any:
            break;
    }
    return ArtColour::Neutral;
}

}  // namespace

void CheckView::Introduce() {
    // Folded at blanks on a terminal, which would otherwise break it inside words.
    const int columns = TerminalColumns(Stream::Output);
    for (const QString& paragraph : PanelCheckHelpText().split(QLatin1Char('\n'))) {
        if (columns <= 1) {
            out_.Line(paragraph);
            continue;
        }
        for (const std::string& line :
             FoldToWidth(paragraph.toStdString(), static_cast<std::size_t>(columns - 1), 0))
            out_.Line(QString::fromStdString(line));
    }
}

void CheckView::Refresh() {
    if (check_.CurrentStage() != PanelCheck::Stage::Step || check_.StepIndex() == shownStep_)
        return;
    shownStep_ = check_.StepIndex();
    const ExpectedDisplay& expected = check_.CurrentStep().Expected;
    out_.Line(QString());
    out_.Line(StepHeading(check_));
    const DisplayStyle style = out_.Colour() ? DisplayStyle::Colour : DisplayStyle::Plain;
    for (const std::string& line : DrawSegments(expected.Lit, ArtColourOf(expected.Colour), style))
        out_.Line(QString::fromLatin1(Indent) + QString::fromStdString(line));
    out_.Line(ExpectedText(expected));
    out_.Line(TallyText(check_));
}

void CheckView::Prompt(const QString& text) {
    out_.Raw((text + QLatin1Char(' ')).toStdString());
}

void CheckView::Echo(const std::string& bytes) {
    out_.Raw(bytes);
}

}  // namespace dln7w::cli
