// Which notifications of serial devices coming and going call for the port list to be read
// again, as each system's watch tells them.

#include <gtest/gtest.h>

#include "platform/DeviceWatch.h"

namespace dln7w {
namespace {

using S = DeviceSubject;
using K = DeviceChangeKind;

TEST(DeviceWatch, WhatCallsForARescan) {
    struct Case {
        const char* name;
        DeviceChange change;
        bool rescan;
    };
    const Case cases[] = {
        {"an adapter plugged in", {S::SerialPort, K::Appeared}, true},
        {"an adapter unplugged", {S::SerialPort, K::Disappeared}, true},
        {"a node given its owner and mode", {S::SerialPort, K::Changed}, true},
        {"a probe closing a node it wrote to", {S::SerialPort, K::WriterClosed}, false},
        {"a panel started", {S::PanelLock, K::Appeared}, true},
        {"a panel killed: its lock closed", {S::PanelLock, K::WriterClosed}, true},
        {"some other device", {S::Other, K::Appeared}, false},
        {"some other file closed", {S::Other, K::WriterClosed}, false},
        {"notifications lost", {S::Other, K::Lost}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallsForRescan(c.change), c.rescan);
    }
}

}  // namespace
}  // namespace dln7w
