#pragma once
// The terminal the program runs in, as far as a command-line front end needs it: whether each
// standard stream is one, how wide it is, and standard input in raw mode for single keys.

#include <memory>
#include <string>

namespace dln7w::cli {

enum class Stream { Input, Output, Error };

bool IsTerminal(Stream stream);
// Columns of the terminal `stream` is; 0 when it is none or does not say.
int TerminalColumns(Stream stream);
// Writes to a pipe whose reader left fail (and are told) instead of ending the program.
void KeepRunningWhenOutputCloses();

// Standard input in raw mode while the object lives: each key as it is pressed, not echoed,
// with the lines' own editing off; Ctrl+C still interrupts (a stop signal), while Ctrl+Z and
// Ctrl+\, which would leave a raw terminal behind a suspended or dumped program, do nothing.
// Keys typed before it began are dropped. The terminal is restored as it was when the object
// goes, on every way out of the program that unwinds.
//
// Thread safety: one thread.
class RawInput {
  public:
    // Nothing changes when standard input is no terminal (Active() is false).
    RawInput();
    ~RawInput();
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    bool Active() const;
    // Readable when keys wait; -1 when not active.
    int Descriptor() const;
    // The bytes waiting, without blocking; `ended` is set when the terminal is gone.
    std::string Read(bool& ended);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dln7w::cli
