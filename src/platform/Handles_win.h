#pragma once
// What the Windows files of the platform layer keep behind portable objects, shared between
// them: the event object a wake event is, and the handle of an opened serial device. Windows
// only.

#include <windows.h>

#include "platform/SerialDevice.h"
#include "platform/Support_win.h"
#include "platform/WakeEvent.h"

namespace dln7w {

// A manual-reset event object.
struct WakeEvent::Impl {
    UniqueHandle event;
};

// A COM port opened for overlapped reads and writes.
struct SerialDevice::Impl {
    UniqueHandle port;
};

// The handle any wait on the event waits for.
inline HANDLE WaitHandleOf(const WakeEvent& event) {
    return event.Native().event.Get();
}

}  // namespace dln7w
