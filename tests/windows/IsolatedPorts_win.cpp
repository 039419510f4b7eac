// Windows side of support/IsolatedPorts.h: before main() the journal is pointed at a scratch
// folder. The COM ports are the system's own; the Wine sandbox these tests run in has none.

#include "support/IsolatedPorts.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace dln7w::test {

namespace {

struct ScratchAppData {
    ScratchAppData() {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring folder = std::wstring(temp) + L"dln7w-test-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(GetTickCount64());
        CreateDirectoryW(folder.c_str(), nullptr);
        _wputenv_s(L"LOCALAPPDATA", folder.c_str());
    }
};

const ScratchAppData scratch;

}  // namespace

PortRoots IsolatedPortRoots() {
    return SystemPortRoots();
}

}  // namespace dln7w::test
