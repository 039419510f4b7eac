#pragma once
// What the desktop the program runs on offers it: a display to show windows on, the version
// the program file carries, and a heap fit for a window that runs for hours.

#include <string>
#include <vector>

namespace dln7w {

// A graphical display can be had (a display server named in the environment, or a system
// that always has one).
bool HasGraphicalDisplay();

// The version the program file carries ("1.0.0.0"), or `builtIn` where program files carry
// none or it cannot be read.
std::string ProgramFileVersion(const char* builtIn);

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
