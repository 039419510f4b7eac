/*
 * Turns a PanelState into terminal text, either as a segment drawing or as words. PanelCaption
 * puts an index and address before the phrase from DescribeState, and everything is read from the
 * state passed in.
 */
#include "panel/PanelRender.h"

#include "protocol/CommandFrame.h"

namespace dln7w::panel {

std::vector<std::string> RenderDisplay(const PanelState& state, DisplayStyle style) {
    return DrawSegments(state.Segments,
                        state.Color == PanelColor::Red ? ArtColour::Red : ArtColour::Green, style);
}

std::string DescribeState(const PanelState& state, Language lang) {
    const bool ru = lang == Language::Russian;
    switch (state.Mode) {
        case PanelMode::Off:
            return ru ? "погашено" : "off";
        case PanelMode::Number:
            // The colour is mapped back to its display command, so a number is worded by the same
            // DescribeCommand that words the frame lines in the report.
            return DescribeCommand(state.Color == PanelColor::Red ? CmdDisplayRed : CmdDisplayGreen,
                                   state.Number, lang);
        case PanelMode::Segment:
            return (ru ? "сегмент " : "segment ") + std::to_string(state.Segment);
        case PanelMode::Address:
            return (ru ? "адрес " : "address ") + std::to_string(state.Address);
        case PanelMode::Eights:
            return ru ? "восьмёрки" : "eights";
        case PanelMode::Dashes:
            return ru ? "прочерки" : "dashes";
        case PanelMode::Firmware:
            return (ru ? "прошивка " : "firmware ") + std::to_string(FirmwareMajor) + "." +
                   std::to_string(FirmwareMinor);
    }
    // Reached only if Mode holds a value outside the cases above; a new mode needs its own case.
    return "?";
}

std::string PanelCaption(int index, const PanelState& state, Language lang) {
    const bool ru = lang == Language::Russian;
    return (ru ? "№" : "#") + std::to_string(index) + (ru ? " адрес " : " addr ") +
           std::to_string(state.Address) + ": " + DescribeState(state, lang);
}

}  // namespace dln7w::panel
