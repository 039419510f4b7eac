// The order in which a status notification reaches the handlers.

#include <gtest/gtest.h>

#include "comm/Comm32.h"
#include "platform/OwnerQueue.h"

namespace dln7w {
namespace {

TEST(Comm32Dispatch, StatusHandlersRunInOrder) {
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
        TComm32 comm(queue);
        std::vector<std::string> calls;
        auto rec = [&calls](const char* name) {
            return [&calls, name](TComm32&) { calls.push_back(name); };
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
        comm.HandleNotification(LineStatus{static_cast<uint16_t>(c.mask),
                                           static_cast<uint16_t>(c.status), c.errors});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(comm.EventMask, c.mask);
        EXPECT_EQ(comm.ModemStatus, c.status);
    }
}

TEST(Comm32Dispatch, UnassignedHandlersAreSkipped) {
    PlainOwnerQueue queue;
    TComm32 comm(queue);
    comm.HandleNotification(LineStatus{0x7FE, 0xF0, 0});
    comm.HandleNotification(LinkFailed{});
    comm.HandleNotification(DataReceived{{1, 0}, 5, nullptr});
    SUCCEED();
}

TEST(Comm32Settings, FlowControlModes) {
    struct Case {
        uint8_t mode;
        uint32_t flagsBefore;
        uint32_t flagsAfter;
    };
    const Case cases[] = {
        {fcNone, 0x1 | 0x300 | 0x2000, 0x1},
        {fcRtsHandshake, 0x1 | 0x300, 0x1 | 0x2000},
        {fcRtsToggle, 0x1, 0x1 | 0x3000},
        {fcXonXoff, 0x1 | 0x2000, 0x1 | 0x300},
        {4, 0x1 | 0x1000 | 0x4, 0x1 | 0x1000 | 0x4},  // unknown mode: unchanged
        {fcNone, 0x1 | 0x4 | 0x8, 0x1 | 0x4 | 0x8},   // CTS/DSR output flow untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PlainOwnerQueue queue;
        TComm32 comm(queue);
        comm.Dcb.Flags = c.flagsBefore;
        comm.SetFlowControl(c.mode);
        EXPECT_EQ(comm.Dcb.Flags, c.flagsAfter);
    }
}

TEST(Comm32Settings, InitialRecord) {
    PlainOwnerQueue queue;
    TComm32 comm(queue);
    EXPECT_EQ(comm.DevicePath, "COM2");
    EXPECT_EQ(comm.Dcb.DCBlength, 28u);
    EXPECT_EQ(comm.Dcb.BaudRate, 9600u);
    EXPECT_EQ(comm.Dcb.Flags, 1u);
    EXPECT_EQ(comm.Dcb.ByteSize, 8);
    EXPECT_EQ(comm.Dcb.Parity, 0);
    EXPECT_EQ(comm.GetStopBits(), 0);
    EXPECT_EQ(comm.InQueueSize, 4096u);
    EXPECT_EQ(comm.OutQueueSize, 4096u);
    EXPECT_EQ(sizeof(DCB), 28u);
    comm.SetStopBits(2);
    comm.SetParity(2);
    EXPECT_EQ(comm.GetStopBits(), 2);
    EXPECT_EQ(comm.Dcb.Parity, 2);
    EXPECT_FALSE(comm.Connected());
}

}  // namespace
}  // namespace dln7w
