/*
 * Builds the shared archive and bus work, hands them to the two assistants, and passes their
 * signals on as its own, so a listener needs to connect to this object alone. A lost link goes the
 * other way, from here to both assistants.
 */
#include "commissioning/Commissioning.h"

namespace dln7w {

// Members are built in the order the class declares them: each later one takes references to
// earlier ones, so that order must stay.
Commissioning::Commissioning(CommandLine& line, const std::string& reportFolder,
                             const std::string& settingsFolder, QObject* parent)
    : QObject(parent),
      archive_(reportFolder.empty() ? std::make_unique<ReportArchive>()
                                    : std::make_unique<ReportArchive>(reportFolder)),
      work_(settingsFolder.empty() ? std::make_unique<BusWork>(*archive_)
                                   : std::make_unique<BusWork>(*archive_, settingsFolder)),
      addresses_(std::make_unique<AddressAssistant>(line, *work_)),
      check_(std::make_unique<PanelCheck>(line, *archive_, *work_)) {
    connect(work_.get(), &BusWork::Log, this, &Commissioning::Log);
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
