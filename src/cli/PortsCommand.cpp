#include <QJsonDocument>
#include <QJsonObject>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "discovery/PortScan.h"
#include "platform/StopSignals.h"

namespace dln7w::cli {

namespace {

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString JsonLine(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject PortObject(int32_t number, const std::string& device, const std::string& description,
                       const char* state) {
    return {{QStringLiteral("port"), QStringLiteral("COM%1").arg(number)},
            {QStringLiteral("number"), number},
            {QStringLiteral("device"), Utf8(device)},
            {QStringLiteral("description"), Utf8(description)},
            {QStringLiteral("state"), QString::fromLatin1(state)}};
}

QJsonObject UnusableObject(const UnusablePort& port) {
    const bool busy = port.Reason == ProbeOutcome::InUse;
    QJsonObject object =
        PortObject(port.Number, port.Device, port.Description, busy ? "busy" : "no-access");
    if (busy && port.Holder) {
        object.insert(QStringLiteral("holder"), Utf8(port.Holder->Name));
        object.insert(QStringLiteral("pid"), port.Holder->Pid);
    }
    if (!busy)
        object.insert(QStringLiteral("group"), Utf8(port.Group));
    return object;
}

}  // namespace

int ListPorts(ConsoleSession& session, StopSignals& stops, Output& out, const CliOptions& options) {
    const PortChoice choice = session.ScanPorts(nullptr);
    // The scan does not stop halfway; a request to stop ends the program instead of a list.
    if (const int signal = stops.Take(); signal != 0)
        return ExitSignalBase + signal;
    const ScanResult& scan = session.LastScan();
    if (options.Json) {
        for (const ListedPort& port : scan.Ports)
            out.Line(JsonLine(PortObject(port.Number, port.Device, port.Description, "free")));
        for (const UnusablePort& port : scan.Unusable) out.Line(JsonLine(UnusableObject(port)));
    } else {
        for (const QString& item : choice.Items) out.Line(item);
    }
    // What the log says after a scan, for the person reading: busy, refused, no port at all.
    // A script reading JSON has the ports left out above.
    const std::size_t told = options.Json ? scan.Unusable.size() : 0;
    for (std::size_t i = told; i < scan.Hints.size(); ++i) out.Error(Utf8(scan.Hints[i]));
    if (scan.Empty && !options.Json)
        out.Error(Utf8(std::string(NoPortsMessage)));
    return out.Closed() ? ExitOutputClosed : ExitSuccess;
}

}  // namespace dln7w::cli
