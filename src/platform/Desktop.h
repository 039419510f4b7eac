#pragma once
// What the desktop the program runs on offers it: a display to show windows on, and the
// version the program file carries.

#include <string>

namespace dln7w {

// A graphical display can be had (a display server named in the environment, or a system
// that always has one).
bool HasGraphicalDisplay();

// The version the program file carries ("1.0.0.0"), or `builtIn` where program files carry
// none or it cannot be read.
std::string ProgramFileVersion(const char* builtIn);

}  // namespace dln7w
