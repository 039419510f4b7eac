#pragma once
// Module-wide state of the operator console.
//
// Thread safety: written on the owner (user-interface) thread only. TargetAddress is also read
// by sends on the load-test timer thread; the owner changes it only while the load-test timers
// are stopped, and stopping a timer waits for its running tick.

#include <cstdint>

namespace dln7w {

extern int32_t PortNumber;     // the selected port number; 0 before the first scan
extern uint8_t TargetAddress;  // address of every frame SendCommand sends; 255 once shown
extern uint16_t DisplayValue;  // number sent with the green and red commands

}  // namespace dln7w
