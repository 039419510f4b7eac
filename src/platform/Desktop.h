#pragma once
// What the desktop the program runs on offers it: a display to show windows on, the version
// the program file carries, the fonts its windows ask for, and a heap fit for a window that
// runs for hours.

#include <string>
#include <vector>

namespace dln7w {

// A graphical display can be had (a display server named in the environment, or a system
// that always has one).
bool HasGraphicalDisplay();

// The version the program file carries ("1.0.0.0"), or `builtIn` where program files carry
// none or it cannot be read.
std::string ProgramFileVersion(const char* builtIn);

// The font families the program's windows ask for, best first: the system's own user-interface
// font, then sans-serif faces, so that a missing one never leaves a control to a serif
// fallback. Empty where the desktop's own choice stands as it is.
std::vector<std::string> InterfaceFontFamilies();

// A face of the forms' font, and how wide it is drawn (percent of its own width).
struct FormFace {
    std::string Family;
    int Stretch = 100;
};

// The faces of the forms' font, Tahoma 8 pt, best first: where Tahoma is missing, faces that
// still fit the forms' fixed widths at the size this system draws 8 pt in.
std::vector<FormFace> FormFontFaces();

// The program and its arguments that open `path` with the desktop's program for it and end
// with its verdict: 0 when it opened (or still runs after some seconds), otherwise why not.
// Empty where the system's own shell opens files and says at once whether it could.
std::vector<std::string> DesktopOpenCommand(const std::string& path);

// Large blocks (the log view's text, which grows and is compacted every few minutes, and a
// flood's batches) come from the system and go back to it when freed, instead of being carved
// from the heap, where each round leaves holes that the next one outgrows. Call first thing in
// main, before any thread starts.
void KeepLargeBlocksOutOfTheHeap();

}  // namespace dln7w
