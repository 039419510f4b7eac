#include "discovery/PortScan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "common/ComName.h"
#include "common/WholeNumber.h"
#include "platform/DeviceHolder.h"
#include "platform/PortNames.h"

namespace dln7w {

namespace {

std::string ComName(int32_t number) {
    return "COM" + std::to_string(number);
}

std::string ThreeDigits(int number) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%.3d", number);
    return text.data();
}

bool SameDevice(const std::optional<PortInfo>& a, const std::optional<PortInfo>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->Name == b->Name && a->Description == b->Description && a->Location == b->Location &&
           a->VirtualPanel == b->VirtualPanel;
}

ScanHint PortHint(ScanHint::Kind kind, int32_t number, const std::string& path) {
    ScanHint hint;
    hint.What = kind;
    hint.Com = number;
    hint.Path = path;
    return hint;
}

ScanHint PermissionHint(int32_t number, const std::string& path) {
    ScanHint hint = PortHint(ScanHint::Kind::NoPermission, number, path);
    hint.Group = OwningGroupName(path);
    hint.SerialGroup = IsSerialDeviceGroup(hint.Group);
    return hint;
}

// Probes every port number; open ports become three-digit texts so that the sort puts them
// in numeric order, known ports that do not open are removed (their hints keep what was known
// of them).
std::vector<ScanHint> ProbeAll(PortList& list, const PathProbe& probe, const PortRoots& roots) {
    std::vector<ScanHint> hints;
    for (int n = MaxComNumber; n >= 1; --n) {
        const std::optional<std::string> path = DevicePathForCom(n, roots);
        const NodeKind kind = n >= FirstVirtualCom ? NodeKind::VirtualPort : NodeKind::TableNode;
        const ProbeOutcome outcome = path ? probe(*path, kind) : ProbeOutcome::Absent;
        const int idx = list.IndexOf(ComName(n));
        if (outcome == ProbeOutcome::Serial) {
            if (idx == -1) {
                list.Add(ThreeDigits(n));
            } else {
                list.SetText(idx, ThreeDigits(n));
            }
            continue;
        }
        std::optional<PortInfo> device;
        if (idx != -1) {
            if (const PortInfo* info = list.Info(idx))
                device = *info;
            list.Delete(idx);
        }
        if (outcome == ProbeOutcome::NoPermission)
            hints.push_back(PermissionHint(n, *path));
        else if (outcome == ProbeOutcome::InUse)
            hints.push_back(InUseHint(n, *path));
        else
            continue;
        hints.back().Device = std::move(device);
    }
    std::reverse(hints.begin(), hints.end());
    return hints;
}

// Numbers become "COM%d" with what is known of their devices; anything else leaves the list,
// so that selector item i stays entry i.
std::vector<PortEntry> SelectorEntries(PortList& list, const PortRoots& roots) {
    std::vector<PortEntry> items;
    int i = 0;
    while (i < list.Count()) {
        const std::optional<int32_t> value = ParseWholeNumber(list.Text(i));
        if (!value) {
            list.Delete(i);
            continue;
        }
        list.SetText(i, ComName(*value));
        const PortInfo* info = list.Info(i);
        items.push_back({list.Text(i), info ? std::optional<PortInfo>(*info) : std::nullopt,
                         DevicePathForCom(*value, roots).value_or(std::string())});
        ++i;
    }
    return items;
}

}  // namespace

int32_t ParsePortNumber(std::string_view text) {
    // Any three characters, then at most four more read by the whole-number rule.
    constexpr ComNameRule SelectorRule{ComPrefix.size() + 1, ComPrefix.size() + 4, false,
                                       ComDigits::WholeNumber};
    return ParseComName(text, SelectorRule).value_or(-1);
}

bool PortEntry::operator==(const PortEntry& other) const {
    return Name == other.Name && Path == other.Path && SameDevice(Device, other.Device);
}

bool ScanHint::operator==(const ScanHint& other) const {
    return What == other.What && Com == other.Com && Path == other.Path && Group == other.Group &&
           SerialGroup == other.SerialGroup && Holder == other.Holder && Trust == other.Trust &&
           SameDevice(Device, other.Device);
}

bool IsSerialDeviceGroup(std::string_view group) {
    constexpr std::string_view SerialGroups[] = {"dialout", "uucp", "plugdev"};
    return std::find(std::begin(SerialGroups), std::end(SerialGroups), group) !=
           std::end(SerialGroups);
}

ScanHint InUseHint(int32_t number, const std::string& path) {
    ScanHint hint = PortHint(ScanHint::Kind::InUse, number, path);
    hint.Holder = FindDeviceHolder(path);
    return hint;
}

ScanResult ScanPortList(PortList& list, int32_t portNumber, const ScanOptions& options) {
    ScanResult result;
    list.Clear();
    BuildPortList(list, options.Vendor, options.Roots, true, options.ProcessEvents);
    const PortRoots& roots = options.Roots;
    const PathProbe probe =
        options.Probe ? options.Probe : PathProbe([&roots](const std::string& path, NodeKind kind) {
            return ProbeSerialPath(path, kind, roots);
        });
    result.Hints = ProbeAll(list, probe, roots);
    // Panels started there are not offered; the operator learns why.
    if (const FolderTrust trust = CheckVirtualPortFolder(roots.VirtualFolder);
        trust != FolderTrust::Trusted && trust != FolderTrust::Missing) {
        ScanHint hint;
        hint.What = ScanHint::Kind::VirtualFolderRefused;
        hint.Path = roots.VirtualFolder;
        hint.Trust = trust;
        result.Hints.push_back(std::move(hint));
    }
    list.Sort();
    result.Ports = SelectorEntries(list, roots);
    result.PortNumber = portNumber;
    if (list.Empty()) {
        result.Empty = true;
        return result;
    }
    const int known = list.IndexOf(ComName(portNumber));
    result.SelectedIndex = known >= 0 ? known : 0;
    result.PortNumber = ParsePortNumber(list.Text(result.SelectedIndex));
    return result;
}

}  // namespace dln7w
