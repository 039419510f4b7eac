#include <QJsonObject>

#include <optional>
#include <string_view>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "discovery/PortScan.h"
#include "platform/StopSignals.h"
#include "texts/OperatorTexts.h"

namespace dln7w::cli {

namespace {

QJsonObject PortObject(std::string_view name, const std::string& device,
                       const std::optional<PortInfo>& info, const char* state) {
    return {{QStringLiteral("port"), Utf8(name)},
            {QStringLiteral("number"), ParsePortNumber(name)},
            {QStringLiteral("device"), Utf8(device)},
            {QStringLiteral("description"), Utf8(info ? DeviceText(*info) : std::string())},
            {QStringLiteral("state"), QString::fromLatin1(state)}};
}

QJsonObject LeftOutObject(const ScanHint& hint) {
    const bool busy = hint.What == ScanHint::Kind::InUse;
    QJsonObject object = PortObject("COM" + std::to_string(hint.Com), hint.Path, hint.Device,
                                    busy ? "busy" : "no-access");
    if (busy && hint.Holder) {
        object.insert(QStringLiteral("holder"), Utf8(hint.Holder->Name));
        object.insert(QStringLiteral("pid"), hint.Holder->Pid);
    }
    if (!busy)
        object.insert(QStringLiteral("group"), Utf8(hint.Group));
    return object;
}

}  // namespace

int ListPorts(ConsoleSession& session, StopSignals& stops, Output& out, const CliOptions& options) {
    const PortChoice choice = session.ScanPorts();
    // The scan does not stop halfway; a request to stop ends the program instead of a list.
    if (const int signal = stops.Take(); signal != 0)
        return ExitSignalBase + signal;
    for (const PortEntry& entry : choice.Ports) {
        out.Line(options.Json
                     ? CompactJson(PortObject(entry.Name, entry.Path, entry.Device, "free"))
                     : Utf8(PortEntryText(entry)));
    }
    // What the log says after a scan, for the person reading: busy, refused, no port at all.
    // A script reading JSON has the ports left out as lines of their own.
    for (const ScanHint& hint : session.ScanHints()) {
        if (options.Json && hint.What != ScanHint::Kind::VirtualFolderRefused)
            out.Line(CompactJson(LeftOutObject(hint)));
        else
            out.Error(Utf8(ScanHintText(hint)));
    }
    if (choice.Ports.empty() && !options.Json)
        out.Error(Utf8(NoPortsText()));
    return out.Closed() ? ExitOutputClosed : ExitSuccess;
}

}  // namespace dln7w::cli
