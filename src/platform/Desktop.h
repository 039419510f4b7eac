#pragma once
// What the desktop the program runs on offers it: a display to show windows on, the version
// the program file carries, and a heap fit for a window that runs for hours.

#include <string>

namespace dln7w {

// A graphical display can be had (a display server named in the environment, or a system
// that always has one).
bool HasGraphicalDisplay();

// The version the program file carries ("1.0.0.0"), or `builtIn` where program files carry
// none or it cannot be read.
std::string ProgramFileVersion(const char* builtIn);

// Large blocks (the log view's text, which grows and is compacted every few minutes, and a
// flood's batches) come from the system and go back to it when freed, instead of being carved
// from the heap, where each round leaves holes that the next one outgrows. Call first thing in
// main, before any thread starts.
void KeepLargeBlocksOutOfTheHeap();

}  // namespace dln7w
