#include "commissioning/Commissioning.h"

namespace dln7w {

Commissioning::Commissioning(CommandLine& line, const std::string& reportFolder, QObject* parent)
    : QObject(parent),
      archive_(reportFolder.empty() ? std::make_unique<ReportArchive>()
                                    : std::make_unique<ReportArchive>(reportFolder)),
      addresses_(std::make_unique<AddressAssistant>(line, *archive_)),
      check_(std::make_unique<PanelCheck>(line, *archive_)) {
    connect(addresses_.get(), &AddressAssistant::Log, this, &Commissioning::Log);
    connect(check_.get(), &PanelCheck::Log, this, &Commissioning::Log);
    connect(addresses_.get(), &AddressAssistant::PanelReaddressed, this,
            &Commissioning::PanelReaddressed);
}

Commissioning::~Commissioning() = default;

void Commissioning::LinkLost() {
    // An idle assistant has nothing to end; each tells that itself.
    addresses_->LinkLost();
    check_->LinkLost();
}

}  // namespace dln7w
