#pragma once
// What the load test's traffic costs at the least, measured beside the real programs: a bare
// thread that wakes every 3 ms and writes one frame into a pseudo-terminal, and a bare reader
// of its master.

namespace dln7w::bench {

// Runs the bare writer and reader for `seconds` and prints their CPU time.
void MeasureFloor(int seconds);

}  // namespace dln7w::bench
