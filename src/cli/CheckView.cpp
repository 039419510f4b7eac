/*
 * Prints a panel check as it runs: an introduction, then for each step its heading, the expected
 * face, its text and the tally. Refresh is called on every change of the check and prints only
 * when the step is a new one. Prompt and Echo write raw, so that a question and its typed answer
 * share a line.
 */
#include "cli/CheckView.h"

#include "cli/Terminal.h"
#include "commissioning/CheckSteps.h"
#include "terminal/SegmentArt.h"
#include "terminal/TextFit.h"
#include "texts/CheckTexts.h"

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

void PrintFace(Output& out, const ExpectedDisplay& face) {
    const DisplayStyle style = out.Colour() ? DisplayStyle::Colour : DisplayStyle::Plain;
    for (const std::string& line : DrawSegments(face.Lit, ArtColourOf(face.Colour), style))
        out.Line(QString::fromLatin1(Indent) + Utf8(line));
}

void CheckView::Introduce() {
    // Folded at blanks on a terminal, which would otherwise break it inside words.
    const int columns = TerminalColumns(Stream::Output);
    const QString help = Utf8(PanelCheckHelpText(PanelCheckSteps(0).size()));
    for (const QString& paragraph : help.split(QLatin1Char('\n'))) {
        // At one column or less the width below would be zero, or negative and huge after the
        // cast, so the text goes out unfolded.
        if (columns <= 1) {
            out_.Line(paragraph);
            continue;
        }
        // One column stays free: 80 columns fold at 79.
        for (const std::string& line :
             FoldToWidth(paragraph.toStdString(), static_cast<std::size_t>(columns - 1), 0))
            out_.Line(Utf8(line));
    }
}

void CheckView::Refresh() {
    // shownStep_ starts at -1, so step 0 is drawn; later changes within the same step print
    // nothing.
    if (check_.CurrentStage() != PanelCheck::Stage::Step || check_.StepIndex() == shownStep_)
        return;
    shownStep_ = check_.StepIndex();
    const CheckStep& step = check_.CurrentStep();
    const ExpectedDisplay& expected = step.Expected;
    out_.Line(QString());
    out_.Line(Utf8(StepHeading(check_.StepIndex(), check_.StepCount(), step.Name.toStdString())));
    PrintFace(out_, expected);
    out_.Line(Utf8(ExpectedText(expected.Text.toStdString(), expected.Exact)));
    out_.Line(Utf8(TallyText(check_.Automatic(), check_.Passed(), check_.Failed())));
}

void CheckView::Prompt(const std::string& text) {
    out_.Raw(text + ' ');
}

void CheckView::Echo(const std::string& bytes) {
    out_.Raw(bytes);
}

}  // namespace dln7w::cli
