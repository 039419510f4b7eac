// Time of a full port scan (enumeration plus 256 probes): on a fixture of ten devices, and
// on this machine's own /sys and /dev, read-only. Prints figures; never fails.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "discovery/PortScan.h"
#include "discovery/SysfsFixture.h"
#include "discovery/VendorDevices.h"
#include "platform/PortNames.h"

namespace {

using namespace dln7w;
using Clock = std::chrono::steady_clock;

constexpr int Rounds = 30;

struct Figures {
    double Min = 0, Median = 0, Max = 0;
    std::size_t Ports = 0;
    int Probes = 0;
};

Figures Measure(const PortRoots& roots, const VendorDevices& vendor, const PathProbe& probe) {
    std::vector<double> ms;
    Figures f;
    for (int round = 0; round < Rounds; ++round) {
        int probes = 0;
        ScanOptions options;
        options.Roots = roots;
        options.Vendor = &vendor;
        options.Probe = [&](const std::string& path, dln7w::NodeKind kind) {
            ++probes;
            return probe(path, kind);
        };
        PortList list;
        const auto start = Clock::now();
        const ScanResult r = ScanPortList(list, 0, options);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        f.Ports = r.Ports.size();
        f.Probes = probes;
    }
    std::sort(ms.begin(), ms.end());
    f.Min = ms.front();
    f.Median = ms[ms.size() / 2];
    f.Max = ms.back();
    return f;
}

void Print(const char* what, const Figures& f) {
    std::printf(
        "%-22s %3zu ports, 256 numbers, %3d probed: min %7.2f ms, median %7.2f ms, max %7.2f ms\n",
        what, f.Ports, f.Probes, f.Min, f.Median, f.Max);
}

// Ten devices: four USB adapters, two CDC-ACM boards, three UARTs and one virtual port, each
// on a pseudo-terminal, plus a console and a placeholder that the scan must skip.
Figures FixtureScan(const VendorDevices& vendor) {
    test::SysfsFixture f(/*serialBase=*/true);
    std::vector<std::unique_ptr<test::PtyPair>> ptys;
    const auto link = [&](const std::string& node) {
        ptys.push_back(std::make_unique<test::PtyPair>());
        f.LinkNode(node, *ptys.back());
    };
    for (int i = 0; i < 4; ++i) {
        const std::string node = "ttyUSB" + std::to_string(i);
        f.AddUsb({node, 0x0403, 0x6001, "FT" + std::to_string(1000 + i), "FT232R USB UART", "", 0,
                  "1-" + std::to_string(i + 1)});
        link(node);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string node = "ttyACM" + std::to_string(i);
        f.AddUsb({node, 0x2341, 0x0043, "ACM" + std::to_string(i), "Arduino Uno", "", 0,
                  "2-" + std::to_string(i + 1)});
        link(node);
    }
    f.AddUart("ttyS0", "4", /*console=*/true);
    f.AddUart("ttyS1", "0");
    for (int i = 2; i < 5; ++i) {
        const std::string node = "ttyS" + std::to_string(i);
        f.AddUart(node);
        link(node);
    }
    ptys.push_back(std::make_unique<test::PtyPair>());
    f.Virtual().Register(*ptys.back(), 0);
    const PortRoots roots = f.Roots();
    return Measure(roots, vendor, [&roots](const std::string& path, dln7w::NodeKind kind) {
        return ProbeSerialPath(path, kind, roots);
    });
}

// Never opens a ttyS node of the real machine, whatever the rules would allow.
ProbeOutcome ProbeWithoutTtyS(const std::string& path, dln7w::NodeKind kind) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.rfind("ttyS", 0) == 0)
        return ProbeOutcome::Absent;
    return ProbeSerialPath(path, kind, SystemPortRoots());
}

}  // namespace

int main() {
    const VendorDevices vendor;
    std::printf("Full port scan, %d rounds each (vendor library %s)\n", Rounds,
                vendor.Loaded() ? "loaded" : "not installed");
    Print("fixture, 10 devices:", FixtureScan(vendor));

    std::printf(
        "Real tree (/sys, /dev) read-only; the probe refuses every /dev/ttyS* path, so\n"
        "no ttyS node is opened (they count as absent).\n");
    Print("this machine:", Measure(SystemPortRoots(), vendor, ProbeWithoutTtyS));
    return 0;
}
