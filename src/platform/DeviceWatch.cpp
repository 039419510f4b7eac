/*
 * Decides whether one change warrants a new port scan, by kind first, then subject.
 */
#include "platform/DeviceWatch.h"

namespace dln7w {

bool CallsForRescan(const DeviceChange& change) {
    // Must precede the switch: an inotify overflow carries no name, so its subject is Other.
    if (change.Kind == DeviceChangeKind::Lost)
        return true;  // look again to be sure
    switch (change.Subject) {
        case DeviceSubject::SerialPort:
            return change.Kind != DeviceChangeKind::WriterClosed;
        case DeviceSubject::PanelLock:
            return true;
        case DeviceSubject::Other:
            break;
    }
    return false;
}

}  // namespace dln7w
