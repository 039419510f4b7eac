#pragma once
// The load test measured from outside: the real program on an X server against a virtual
// panel, its CPU read from /proc.

#include <string>

namespace dln7w::bench {

// Runs the measurement with each window state for `seconds` and prints the figures; the exit
// status of the program. `console`: another build of the program to measure (empty: this
// build's), so that two builds compare in one sitting.
int MeasureFromOutside(int seconds, const std::string& console = {});

// The same for dln7w's load test: its CPU from /proc over `seconds`, per thread with wake-ups,
// the frames the panel got against the schedule, and the program's own summary.
int MeasureCommandLine(int seconds);

}  // namespace dln7w::bench
