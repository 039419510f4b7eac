#pragma once
// A console link for the assistants that records every frame instead of sending it.

#include <string>
#include <vector>

#include "commissioning/CommandLine.h"
#include "protocol/CommandFrame.h"

namespace dln7w::test {

class RecordingLine final : public CommandLine {
  public:
    bool Connected() const override { return connected; }
    QString PortName() const override { return QStringLiteral("COM241"); }
    uint8_t TargetAddress() const override { return target; }
    void Send(uint8_t command, uint16_t value, uint8_t address) override {
        if (connected)
            sent.push_back(FrameToHex(BuildFrame(address, command, value)));
    }
    bool LoadTestRunning() const override { return loadTestRunning; }
    void StopLoadTest() override {
        loadTestRunning = false;
        ++loadTestStops;
    }

    bool connected = true;
    uint8_t target = BroadcastAddress;
    bool loadTestRunning = false;
    int loadTestStops = 0;
    std::vector<std::string> sent;  // each frame as the log shows it: "6E FF CC 01 C6 "
};

}  // namespace dln7w::test
