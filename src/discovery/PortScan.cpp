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

std::string BusyHintFor(int32_t number, const std::string& path,
                        const std::optional<DeviceHolder>& holder) {
    const std::string start = "Порт " + ComName(number) + " занят: " + path + " открыт ";
    if (holder)
        return start + "программой " + holder->Name + " (pid " + std::to_string(holder->Pid) + ")";
    return start + "другой программой";
}

// Probes every port number; open ports become three-digit texts so that the sort puts them
// in numeric order, known ports that do not open are removed and told in `result`.
void ProbeAll(PortList& list, const PathProbe& probe, const PortRoots& roots, ScanResult& result) {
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
        std::string description;
        if (idx != -1) {
            if (const PortInfo* info = list.Info(idx))
                description = info->Description;
            list.Delete(idx);
        }
        if (outcome == ProbeOutcome::NoPermission) {
            UnusablePort port{n, *path, description, outcome, OwningGroupName(*path), {}};
            result.Hints.push_back(PermissionHint(port.Device, port.Group));
            result.Unusable.push_back(std::move(port));
        } else if (outcome == ProbeOutcome::InUse) {
            UnusablePort port{n, *path, description, outcome, {}, FindDeviceHolder(*path)};
            result.Hints.push_back(BusyHintFor(n, port.Device, port.Holder));
            result.Unusable.push_back(std::move(port));
        }
    }
    std::reverse(result.Hints.begin(), result.Hints.end());
    std::reverse(result.Unusable.begin(), result.Unusable.end());
}

// Numbers become "COM%d" with their descriptions; anything else leaves the list, so that
// selector item i stays entry i.
void SelectorTexts(PortList& list, const PortRoots& roots, ScanResult& result) {
    int i = 0;
    while (i < list.Count()) {
        const std::optional<int32_t> value = ParseWholeNumber(list.Text(i));
        if (!value) {
            list.Delete(i);
            continue;
        }
        list.SetText(i, ComName(*value));
        const PortInfo* info = list.Info(i);
        result.Items.push_back(info ? list.Text(i) + " (" + info->Description + ")" : list.Text(i));
        result.Ports.push_back({*value, DevicePathForCom(*value, roots).value_or(std::string()),
                                info ? info->Description : std::string()});
        ++i;
    }
}

}  // namespace

int32_t ParsePortNumber(std::string_view text) {
    // Any three characters, then at most four more read by the whole-number rule.
    constexpr ComNameRule SelectorRule{ComPrefix.size() + 1, ComPrefix.size() + 4, false,
                                       ComDigits::WholeNumber};
    return ParseComName(text, SelectorRule).value_or(-1);
}

std::string PermissionHint(const std::string& path, const std::string& group) {
    // Only groups that exist to share serial devices are worth joining; joining the owner
    // group of anything else (root, tty, disk …) would grant far more than a port.
    constexpr std::string_view SerialGroups[] = {"dialout", "uucp", "plugdev"};
    const bool advisable = std::find(std::begin(SerialGroups), std::end(SerialGroups), group) !=
                           std::end(SerialGroups);
    if (advisable)
        return "Нет доступа к " + path + ": добавьте пользователя в группу " + group;
    return "Нет доступа к " + path + ": устройство принадлежит другому пользователю или группе (" +
           group + ")";
}

std::string BusyHint(int32_t number, const std::string& path) {
    return BusyHintFor(number, path, FindDeviceHolder(path));
}

std::string VirtualFolderHint(const std::string& folder, FolderTrust trust) {
    const std::string start = "Папка виртуальных портов " + folder + " не используется: ";
    switch (trust) {
        case FolderTrust::NotAFolder:
            return start + "это не папка";
        case FolderTrust::OtherOwner:
            return start + "она принадлежит другому пользователю";
        case FolderTrust::WritableByOthers:
            return start + "в неё могут писать другие пользователи";
        case FolderTrust::Trusted:
        case FolderTrust::Missing:
            break;
    }
    return {};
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
    ProbeAll(list, probe, roots, result);
    // Panels started there are not offered; the operator learns why.
    if (std::string hint =
            VirtualFolderHint(roots.VirtualFolder, CheckVirtualPortFolder(roots.VirtualFolder));
        !hint.empty())
        result.Hints.push_back(std::move(hint));
    list.Sort();
    SelectorTexts(list, roots, result);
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
