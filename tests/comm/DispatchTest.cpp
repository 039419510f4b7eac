// The order in which a status notification reaches the handlers.

#include <gtest/gtest.h>

#include "comm/SerialLink.h"
#include "platform/OwnerQueue.h"

namespace dln7w {
namespace {

TEST(SerialLinkDispatch, StatusHandlersRunInOrder) {
    struct Case {
        uint32_t mask;
        uint32_t status;
        uint32_t errors;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {EV_CTS, MS_CTS_ON, 0, {"status", "ctsChange", "ctsOn"}},
        {EV_CTS, 0, 0, {"status", "ctsChange", "ctsOff"}},
        {EV_ERR | EV_RXFLAG | EV_BREAK | EV_TXEMPTY | EV_RX80FULL | EV_PERR,
         0,
         CE_FRAME,
         {"status", "error:8", "eventChar", "break", "txEmpty", "rx80Full", "printerError"}},
        {EV_RLSD | EV_RING | EV_DSR | EV_CTS,
         MS_DSR_ON | MS_RLSD_ON,
         0,
         {"status", "ctsChange", "ctsOff", "dsrChange", "dsrOn", "ring", "ringOff", "rlsdChange",
          "rlsdOn"}},
        {0, MS_CTS_ON, 0, {"status"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        PlainOwnerQueue queue;
        SerialLink comm(queue, SystemPortRoots());
        std::vector<std::string> calls;
        auto rec = [&calls](const char* name) {
            return [&calls, name](SerialLink&) { calls.push_back(name); };
        };
        comm.OnStatusChange = rec("status");
        comm.OnCommError = [&calls](uint32_t e) { calls.push_back("error:" + std::to_string(e)); };
        comm.OnEventChar = rec("eventChar");
        comm.OnBreak = rec("break");
        comm.OnTxEmpty = rec("txEmpty");
        comm.OnRx80Full = rec("rx80Full");
        comm.OnPrinterError = rec("printerError");
        comm.OnCtsChange = rec("ctsChange");
        comm.OnCtsOn = rec("ctsOn");
        comm.OnCtsOff = rec("ctsOff");
        comm.OnDsrChange = rec("dsrChange");
        comm.OnDsrOn = rec("dsrOn");
        comm.OnDsrOff = rec("dsrOff");
        comm.OnRing = rec("ring");
        comm.OnRingOn = rec("ringOn");
        comm.OnRingOff = rec("ringOff");
        comm.OnRlsdChange = rec("rlsdChange");
        comm.OnRlsdOn = rec("rlsdOn");
        comm.OnRlsdOff = rec("rlsdOff");
        comm.HandleNotification(
            LineStatus{static_cast<uint16_t>(c.mask), static_cast<uint16_t>(c.status), c.errors});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(comm.EventMask(), c.mask);
        EXPECT_EQ(comm.ModemStatus(), c.status);
    }
}

TEST(SerialLinkDispatch, UnassignedHandlersAreSkipped) {
    PlainOwnerQueue queue;
    SerialLink comm(queue, SystemPortRoots());
    constexpr uint16_t EveryEventButRxChar = 0x7FE;  // EV_RXFLAG … EV_RX80FULL
    constexpr uint16_t EveryModemLine = MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON;
    comm.HandleNotification(LineStatus{EveryEventButRxChar, EveryModemLine, 0});
    comm.HandleNotification(LinkFailed{});
    comm.HandleNotification(DataReceived{{1, 0}, 5, nullptr});
    SUCCEED();
}

TEST(SerialLinkSettings, FlowControlModes) {
    // The flow-control part of the settings: RTS control, XON/XOFF both ways, CTS output flow.
    struct Flow {
        RtsControl rts;
        bool xonXoff;
        bool ctsOutput;
        bool operator==(const Flow&) const = default;
    };
    struct Case {
        const char* name;
        FlowControl mode;
        Flow before;
        Flow after;
    };
    constexpr auto UnknownMode = static_cast<FlowControl>(4);
    const Case cases[] = {
        {"none",
         FlowControl::None,
         {RtsControl::Handshake, true, false},
         {RtsControl::Off, false, false}},
        {"rts handshake",
         FlowControl::RtsHandshake,
         {RtsControl::Off, true, false},
         {RtsControl::Handshake, false, false}},
        {"rts toggle",
         FlowControl::RtsToggle,
         {RtsControl::Off, false, false},
         {RtsControl::Toggle, false, false}},
        {"xon/xoff",
         FlowControl::XonXoff,
         {RtsControl::Handshake, false, false},
         {RtsControl::Off, true, false}},
        {"unknown mode: unchanged",
         UnknownMode,
         {RtsControl::On, false, true},
         {RtsControl::On, false, true}},
        {"cts output flow untouched",
         FlowControl::None,
         {RtsControl::Off, false, true},
         {RtsControl::Off, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlainOwnerQueue queue;
        SerialLink comm(queue, SystemPortRoots());
        LineSettings settings;
        settings.Rts = c.before.rts;
        settings.XonXoffOutput = settings.XonXoffInput = c.before.xonXoff;
        settings.CtsOutputFlow = c.before.ctsOutput;
        comm.SetSettings(settings);
        comm.SetFlowControl(c.mode);
        EXPECT_EQ(comm.Settings().XonXoffOutput, comm.Settings().XonXoffInput);
        EXPECT_EQ((Flow{comm.Settings().Rts, comm.Settings().XonXoffOutput,
                        comm.Settings().CtsOutputFlow}),
                  c.after);
    }
}

TEST(SerialLinkSettings, InitialRecord) {
    PlainOwnerQueue queue;
    SerialLink comm(queue, SystemPortRoots());
    EXPECT_EQ(comm.DevicePath(), "COM2");
    EXPECT_EQ(comm.Settings().BaudRate, 9600u);
    EXPECT_EQ(comm.Settings().ByteSize, 8);
    EXPECT_EQ(comm.Settings().Parity, Parity::None);
    EXPECT_EQ(comm.Settings().Rts, RtsControl::Off);
    EXPECT_EQ(comm.Settings().Dtr, DtrControl::Off);
    EXPECT_FALSE(comm.Settings().XonXoffOutput || comm.Settings().XonXoffInput);
    EXPECT_EQ(comm.GetStopBits(), StopBits::One);
    EXPECT_EQ(comm.InputQueueSize(), 4096u);
    comm.SetStopBits(StopBits::Two);
    comm.SetParity(Parity::Even);
    EXPECT_EQ(comm.GetStopBits(), StopBits::Two);
    EXPECT_EQ(comm.Settings().Parity, Parity::Even);
    EXPECT_FALSE(comm.Connected());
}

}  // namespace
}  // namespace dln7w
