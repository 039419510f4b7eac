#pragma once
// What the commissioning assistants need of the console: its link to the bus, its send path and
// its load test. The console's session implements it; tests put a recording one in.

#include <cstdint>

#include <QString>

namespace dln7w {

// Thread safety: the assistants call it on the owner thread only.
class CommandLine {
  public:
    virtual ~CommandLine() = default;

    // A port is open and its link is up.
    virtual bool Connected() const = 0;
    // The bus port as the operator knows it ("COM241"), for reports.
    virtual QString PortName() const = 0;
    // The address the console was connected to (255: all panels).
    virtual uint8_t TargetAddress() const = 0;
    // Sends one command frame through the console's send path, logged like any other.
    virtual void Send(uint8_t command, uint16_t value, uint8_t address) = 0;

    virtual bool LoadTestRunning() const = 0;
    virtual void StopLoadTest() = 0;
};

}  // namespace dln7w
