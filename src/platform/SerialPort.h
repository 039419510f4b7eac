#pragma once
// The serial port services the driver relies on: the open recipe, the line settings applied to
// the device, purge, line control, modem status, and the read and write primitives whose waits
// always include a close event.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/LineEvents.h"
#include "platform/LineSettings.h"
#include "platform/PortNames.h"
#include "platform/SerialDevice.h"
#include "platform/SerialIo.h"

namespace dln7w {

class WakeEvent;

// What a purge discards.
enum class PurgeTarget : uint8_t { Input, Output, Both };

// How a port's line events are watched between reads.
enum class LineWatchKind : uint8_t {
    None,  // the port has no modem lines (a pseudo-terminal): nothing ever happens on them
    Wait,  // a thread of its own waits in WaitLineChange for the driver to tell of a change
    Poll,  // the reader looks every PollMs while it waits for data
};
struct LineWatch {
    LineWatchKind Kind = LineWatchKind::None;
    int PollMs = 0;  // with Poll
};

// What a wait for a modem line change ended with.
enum class LineWait : uint8_t {
    Changed,      // a modem line changed (or the wait ended without saying why): look at the line
    Stopped,      // the close event, or CancelLineWait
    Unsupported,  // the driver cannot wait for its lines: poll them instead
    Failed,       // any other failure, a device that went away among them
};

// Outcome of a read or write primitive.
enum class IoResult {
    Done,        // completed (a read may still carry 0 bytes after its total time-out)
    Closed,      // the close event ended the wait
    DeviceLost,  // hang-up, error or EIO: the device is gone
    Failed,      // any other error
};

// An open serial port. Thread safety: Read belongs to the reader; WriteSome, WaitWritable,
// CancelWrite and OutputQueued to the writer, one call at a time (another thread may make them
// while it holds the writer's lock); WaitLineChange to the line watch; PollLineEvents to one
// thread at a time (the reader and the line watch share a lock for it); CancelLineWait to any
// thread. The owner thread may call the other members while they run (they are plain device
// controls). Open, Close and moves belong to the owner while no worker runs.
class SerialPort {
  public:
    // Opens the device by the shared recipe (OpenSerialDevice), then takes exclusive use
    // (lock and exclusive mode). Nothing stays open on failure.
    static SerialPort Open(const std::string& path, NodeKind kind, const PortRoots& roots,
                           DeviceFailure& failure);

    SerialPort();
    ~SerialPort();
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;

    bool IsOpen() const { return impl_ != nullptr; }
    void Close();

    // The port's current settings read into `settings`; false when they cannot be read.
    bool ReadSettings(LineSettings& settings) const;
    // Applies the settings and sets DTR and RTS as they ask. Rejected (with the system's reason
    // where there is one) when the system's line settings cannot express them, the port refuses
    // them or reads back different; None on success.
    DeviceFailure ApplySettings(const LineSettings& settings);
    void SetInputQueueSize(uint32_t bytes);  // LineEvent::InputAlmostFull fires at 80 % of it
    void Purge(PurgeTarget target);
    // False when the port refuses; true without doing anything for RTS and DTR on a port
    // without modem lines (a pseudo-terminal).
    bool Control(LineControl action);
    bool HasModemLines() const;
    ModemLines ModemStatus() const;  // none without modem lines

    // Waits (with the close event) for the first byte, then gathers until the line has been
    // quiet for `timeouts.IntervalMs`, the buffer is full, or the total time-out runs out.
    // While waiting for the first byte, `idle` (when given) runs every `idleMs` ms: the reader
    // watches the modem lines there.
    IoResult Read(uint8_t* buffer, std::size_t size, const ReadTimeouts& timeouts,
                  const WakeEvent& close, std::size_t& got,
                  const std::function<void()>* idle = nullptr, int idleMs = 0);
    // Writes what the port takes now without waiting; `written` counts the bytes written (may
    // be 0, or fewer than given). A write the port cannot end at once stays under way and
    // counts nothing yet: the next call, given the same bytes again, counts what it wrote.
    IoResult WriteSome(const uint8_t* bytes, std::size_t count, std::size_t& written);
    // Waits until the port takes more (a write under way has ended), the close event, or
    // `timeoutMs` (negative: no limit).
    IoResult WaitWritable(const WakeEvent& close, int timeoutMs);
    // Ends a write still under way (a purge or the close left it): the bytes it wrote before
    // it was cancelled. 0 where no write stays under way.
    std::size_t CancelWrite();
    // Whether every write ends within WriteSome, so that nothing stays under way for the
    // calling thread: then any thread holding the writer's lock may write (a thread whose own
    // writes stay under way must outlive them).
    bool WritesEndAtOnce() const;
    // Bytes written but still in the port's output buffer, not yet on the line. A
    // pseudo-terminal keeps none of its own: what its peer has not read is beyond our sight.
    std::size_t OutputQueued() const;

    // How the line events of this port are watched.
    LineWatch Watching() const;
    // Line-event watch for ports with modem lines: what happened since the last call, with the
    // line errors seen in `errors`. `eventCharSeen`: the event character arrived since the
    // last call. Events nothing wakes the watch for (an output buffer run empty, an input
    // queue filling, a line error) are told at the next call: after a read, or a line change.
    LineEvents PollLineEvents(LineErrors& errors, bool eventCharSeen);
    // For LineWatchKind::Wait: blocks until the driver tells that a modem line changed, until
    // CancelLineWait, or (looked at before the wait begins) the close event.
    LineWait WaitLineChange(const WakeEvent& close);
    // Ends a WaitLineChange under way at once, and refuses every later one; returns once the
    // wait has ended.
    void CancelLineWait();

  private:
    struct Impl;  // the system's handle and what its reads, writes and line watch keep

    explicit SerialPort(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;  // null while closed
};

}  // namespace dln7w
