#pragma once
// The system's font catalogue read ahead, on a thread of its own, while the program connects
// to its display: the first window then does not wait for it when it asks for its fonts.

#include <memory>

namespace dln7w {

// Thread safety: construction, Wait and destruction on one thread. Made after the signal mask
// that the program's threads inherit is set; Wait before the first font is asked for.
class FontWarmup {
  public:
    // Starts the reading where the system keeps such a catalogue; never throws (without a
    // thread, the catalogue is read when first needed, as without this object).
    FontWarmup();
    ~FontWarmup();  // waits for the reading
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

    // Returns once the catalogue has been read, at once where there is nothing to read.
    void Wait();

    struct Impl;  // the system's reading, defined in its file

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace dln7w
