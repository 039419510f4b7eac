/*
 * Range checks come first, so the stop-bit switch sees only 5 to 8 data bits: 5 with 1.5 stop bits
 * passes, 8 with 1.5 fails, and 5 with 2 fails.
 */
#include "platform/LineSettings.h"

namespace dln7w {

bool IsExpressible(const LineSettings& s) {
    const bool fiveBits = s.ByteSize == MinByteSize;
    if (s.ByteSize < MinByteSize || s.ByteSize > MaxByteSize || s.BaudRate == 0)
        return false;
    if (static_cast<uint8_t>(s.Parity) > static_cast<uint8_t>(Parity::Space))
        return false;
    switch (s.StopBits) {
        case StopBits::One:
            return true;
        case StopBits::OneAndHalf:
            return fiveBits;
        case StopBits::Two:
            return !fiveBits;
    }
    return false;  // a value outside the enumeration
}

}  // namespace dln7w
