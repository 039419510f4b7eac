#pragma once
// Hints about the calling thread for the system: its priority and the name tools show.

namespace dln7w {

// Raises the calling thread's priority a step above normal where permitted; silently keeps it
// otherwise.
void RaiseCurrentThreadPriority();

// Names the calling thread (at most 15 characters are kept) for top, ps and debuggers.
void NameCurrentThread(const char* name);

}  // namespace dln7w
