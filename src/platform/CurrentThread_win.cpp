#include "platform/CurrentThread.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/Support_win.h"

namespace dln7w {

namespace {

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Looked up at run time: older systems and some Wine versions lack it.
SetThreadDescriptionFunction FindSetThreadDescription() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr)
        return nullptr;
    const FARPROC proc = GetProcAddress(kernel, "SetThreadDescription");
    SetThreadDescriptionFunction function = nullptr;
    static_assert(sizeof function == sizeof proc);
    std::memcpy(&function, &proc, sizeof function);  // no cast between function types
    return function;
}

}  // namespace

void RaiseCurrentThreadPriority() {
    // Highest below time-critical; a refusal keeps the default.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

void NameCurrentThread(const char* name) {
    static const SetThreadDescriptionFunction describe = FindSetThreadDescription();
    if (describe != nullptr)
        describe(GetCurrentThread(), Widen(name).c_str());  // a courtesy: failure changes nothing
}

}  // namespace dln7w
