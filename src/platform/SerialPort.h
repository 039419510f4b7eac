#pragma once
// The Linux serial port services the driver relies on: open recipe, device-control record
// translated to termios, purge, line control, modem status and the read/write primitives
// whose waits always include the close event.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <termios.h>

#include "platform/SerialDevice.h"

namespace dln7w {

class CloseEvent;

// The platform's 28-byte device-control record, kept as the console's own record of settings.
struct DCB {
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 9600;
    uint32_t Flags = 1;  // fBinary only
    uint16_t wReserved = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    uint16_t wReserved1 = 0;
};

// Bits of DCB::Flags.
inline constexpr uint32_t DcbBinary = 0x1;
inline constexpr uint32_t DcbParity = 0x2;
inline constexpr uint32_t DcbOutxCtsFlow = 0x4;
inline constexpr uint32_t DcbOutxDsrFlow = 0x8;
inline constexpr uint32_t DcbOutX = 0x100;
inline constexpr uint32_t DcbInX = 0x200;
inline constexpr uint32_t DcbRtsControlMask = 0x3000;
inline constexpr uint32_t DcbRtsControlShift = 12;
inline constexpr uint32_t RtsControlDisable = 0;
inline constexpr uint32_t RtsControlEnable = 1;
inline constexpr uint32_t RtsControlHandshake = 2;
inline constexpr uint32_t RtsControlToggle = 3;

// Read and write time-outs in the platform's form (milliseconds).
struct CommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

// The result of translating a DCB: the termios to set, and whether RTS toggle (RS-485) is asked.
struct TermiosSettings {
    bool Valid = false;  // false: the record asks for something no termios can express
    termios Tio{};
    bool Rs485 = false;
};

// Pure: the DCB applied over `base` (the port's current termios), raw mode, CLOCAL | CREAD,
// HUPCL, VMIN = VTIME = 0.
TermiosSettings DcbToTermios(const DCB& dcb, const termios& base);
// Pure: the fields of `dcb` that termios describes, read back from `tio`.
DCB TermiosToDcb(const termios& tio, DCB dcb);

// Escape functions of LineControl.
inline constexpr uint32_t SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6,
                          SETBREAK = 8, CLRBREAK = 9;
// Purge flags.
inline constexpr uint32_t PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4,
                          PURGE_RXCLEAR = 0x8;
// Event-mask and modem-status bits.
inline constexpr uint32_t EV_RXCHAR = 0x1, EV_RXFLAG = 0x2, EV_TXEMPTY = 0x4, EV_CTS = 0x8,
                          EV_DSR = 0x10, EV_RLSD = 0x20, EV_BREAK = 0x40, EV_ERR = 0x80,
                          EV_RING = 0x100, EV_PERR = 0x200, EV_RX80FULL = 0x400;
inline constexpr uint32_t MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80;
// Line-error bits reported with EV_ERR.
inline constexpr uint32_t CE_RXOVER = 0x1, CE_OVERRUN = 0x2, CE_RXPARITY = 0x4, CE_FRAME = 0x8,
                          CE_BREAK = 0x10;

// The line events a set of modem-status bits stands for (MS_CTS_ON gives EV_CTS, …).
uint32_t ModemStatusEvents(uint32_t status);

// Outcome of a read or write primitive.
enum class IoResult {
    Done,        // completed (a read may still carry 0 bytes after its total time-out)
    Closed,      // the close event ended the wait
    DeviceLost,  // hang-up, error or EIO: the device is gone
    Failed,      // any other error
};

// An open serial port. Thread safety: Read* belong to the reader, Write to the writer; the
// owner thread may call the other members while they run (they are plain ioctls).
class SerialPort {
  public:
    // Opens the device by the shared recipe (OpenSerialDevice), then takes exclusive use
    // (flock + TIOCEXCL). Nothing stays open on failure.
    static SerialPort Open(const std::string& path, NodeKind kind, DeviceFailure& failure);

    SerialPort() = default;
    ~SerialPort();
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();

    bool GetState(DCB& dcb) const;  // the port's current settings read into `dcb`
    bool SetState(const DCB& dcb);  // false when the port rejects or reads back different
    void Setup(uint32_t inQueueSize, uint32_t outQueueSize);  // sizes for EV_RX80FULL
    void Purge(uint32_t flags);
    bool EscapeFunction(uint32_t function);
    bool HasModemLines() const { return hasModemLines_; }
    uint32_t ModemStatus() const;  // MS_* bits; 0 without modem lines

    // Waits (with the close event) for the first byte, then gathers until the line has been
    // quiet for `timeouts.ReadIntervalTimeout` ms, the buffer is full, or the total time-out
    // (multiplier × size + constant, 0 = none) runs out.
    // While waiting for the first byte, `idle` (when given) runs every `idleMs` ms: the reader
    // watches the modem lines there.
    IoResult Read(uint8_t* buffer, std::size_t size, const CommTimeouts& timeouts,
                  const CloseEvent& close, std::size_t& got,
                  const std::function<void()>* idle = nullptr, int idleMs = 0);
    // Writes what the port takes now without waiting (`written` may be 0).
    IoResult WriteSome(const uint8_t* bytes, std::size_t count, std::size_t& written);
    // Waits until the port takes more, the close event, or `timeoutMs` (negative: no limit).
    IoResult WaitWritable(const CloseEvent& close, int timeoutMs);
    // Bytes written but still in the port's output buffer, not yet on the line. A
    // pseudo-terminal keeps none of its own: what its peer has not read is beyond our sight.
    std::size_t OutputQueued() const;

    // Line-event watch for ports with modem lines: the change of state since the last call as
    // EV_* bits, with the line errors seen (CE_*) in `errors`.
    // `eventCharSeen`: the event character arrived since the last call (EV_RXFLAG).
    uint32_t PollLineEvents(uint32_t& errors, bool eventCharSeen);

  private:
    explicit SerialPort(int fd);
    int fd_ = -1;
    bool hasModemLines_ = false;
    bool isPseudoTerminal_ = false;
    uint32_t lastModem_ = 0;
    std::array<int, 9> lastCounters_{};  // the kernel's line counters at the last poll
    bool haveCounters_ = false;
    bool outputPending_ = false;
    bool rx80Reported_ = false;
    uint32_t rx80Threshold_ = 0;
};

}  // namespace dln7w
