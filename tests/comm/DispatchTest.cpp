// How the link takes its workers' notifications, and its settings record.

#include <gtest/gtest.h>

#include <vector>

#include "SerialLinkTestSeam.h"
#include "comm/SerialLink.h"
#include "platform/OwnerQueue.h"

namespace dln7w {
namespace {

// The queue is not drained here, yet each status shows at once: the seam's Notify takes effect
// within the call.
TEST(SerialLinkDispatch, LineStatusIsKeptAsTheLastOne) {
    PlainOwnerQueue queue;
    SerialLink comm(queue, SystemPortRoots());
    EXPECT_EQ(comm.LastLineStatus(), LineStatus{});
    const LineStatus first{LineEvent::CtsChange, ModemLine::Cts, {}};
    // The modem lines are left empty on purpose of comparison: if the link merged statuses, Cts
    // from the first would survive into the result.
    const LineStatus second{LineEvent::Error | LineEvent::Break, {}, LineError::Framing};
    SerialLinkTestSeam::Notify(comm, first);
    EXPECT_EQ(comm.LastLineStatus(), first);
    SerialLinkTestSeam::Notify(comm, second);
    EXPECT_EQ(comm.LastLineStatus(), second);
}

TEST(SerialLinkDispatch, LineStatusReachesItsHandler) {
    PlainOwnerQueue queue;
    SerialLink comm(queue, SystemPortRoots());
    std::vector<LineStatus> told;
    comm.OnLineStatus = [&](const LineStatus& status) {
        EXPECT_EQ(comm.LastLineStatus(), status);  // kept before the handler runs
        told.push_back(status);
    };
    // Two errors in one status make one call of the handler, with both flags in it.
    const LineStatus errors{LineEvent::Error, {}, LineError::Overrun | LineError::Parity};
    SerialLinkTestSeam::Notify(comm, errors);
    EXPECT_EQ(told, std::vector<LineStatus>{errors});
}

// With no handler assigned, data and failures are dropped without a call; a status is still
// kept.
TEST(SerialLinkDispatch, UnassignedHandlersAreSkipped) {
    PlainOwnerQueue queue;
    SerialLink comm(queue, SystemPortRoots());
    const LineStatus status{LineEvent::DsrChange, ModemLine::Dsr | ModemLine::Carrier, {}};
    // Calling an empty std::function throws, so a handler called without a check would show up
    // here.
    EXPECT_NO_THROW(SerialLinkTestSeam::Notify(comm, LinkFailed{}));
    EXPECT_NO_THROW(SerialLinkTestSeam::Notify(comm, DataReceived{{1, 0}, 5, nullptr}));
    EXPECT_NO_THROW(SerialLinkTestSeam::Notify(comm, status));
    EXPECT_EQ(comm.LastLineStatus(), status);
}

// Each mode rewrites RTS control and XON/XOFF together, so choosing one clears what another had
// set: XON/XOFF after a handshake turns RTS off. CTS output flow is not part of any mode and keeps
// its value.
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
    // A value outside the modes used below. It must leave the record as it stands, not act as
    // None.
    constexpr auto UnknownMode = static_cast<FlowControl>(4);
    // Where a mode should change something, the starting record differs from the result, so a call
    // that did nothing would fail. The unknown mode starts from RTS On, which none of the other
    // modes sets, so a stray write would show.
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
        // A new link for each case, so that no setting carries over from the one before.
        PlainOwnerQueue queue;
        SerialLink comm(queue, SystemPortRoots());
        LineSettings settings;
        settings.Rts = c.before.rts;
        settings.XonXoffOutput = settings.XonXoffInput = c.before.xonXoff;
        settings.CtsOutputFlow = c.before.ctsOutput;
        // The starting record has to be in place first, as SetFlowControl changes only its own
        // part of it.
        comm.SetSettings(settings);
        comm.SetFlowControl(c.mode);
        // Flow holds one flag for both directions and is filled from the output side below; this
        // check covers the input side.
        EXPECT_EQ(comm.Settings().XonXoffOutput, comm.Settings().XonXoffInput);
        EXPECT_EQ((Flow{comm.Settings().Rts, comm.Settings().XonXoffOutput,
                        comm.Settings().CtsOutputFlow}),
                  c.after);
    }
}

// While closed, a setting only changes the record; nothing is opened for it.
TEST(SerialLinkSettings, SettingsWhileClosedOnlyChangeTheRecord) {
    PlainOwnerQueue queue;
    SerialLink comm(queue, SystemPortRoots());
    comm.SetStopBits(StopBits::Two);
    comm.SetParity(Parity::Even);
    comm.SetBaudRate(19200);
    comm.SetEventChar(0x0D);
    // Read back after all four setters have run, so a setter that reset the others' fields would
    // be noticed.
    EXPECT_EQ(comm.Settings().StopBits, StopBits::Two);
    EXPECT_EQ(comm.Settings().Parity, Parity::Even);
    EXPECT_EQ(comm.Settings().BaudRate, 19200u);
    EXPECT_EQ(comm.Settings().EventChar, 0x0D);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_FALSE(comm.Connected());
}

}  // namespace
}  // namespace dln7w
