#pragma once
// Programs that open a console session in a test or a measurement link IsolatedPorts.cpp:
// before main() runs it makes empty fixture trees and a private virtual-port folder, and
// points the journal at a scratch state folder instead of the user's own.

#include "platform/PortNames.h"

namespace dln7w::test {

// Roots under the fixture trees, with the private virtual-port folder: a session given these
// never probes the machine's own serial ports, yet finds the virtual panels the test starts.
PortRoots IsolatedPortRoots();

}  // namespace dln7w::test
