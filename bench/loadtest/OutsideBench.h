#pragma once
// The load test measured from outside: the real program on an X server against a virtual
// panel, its CPU read from /proc.

namespace dln7w::bench {

// Runs the measurement with each window state for `seconds` and prints the figures; the exit
// status of the program.
int MeasureFromOutside(int seconds);

}  // namespace dln7w::bench
