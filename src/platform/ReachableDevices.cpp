/*
 * Keeps the last list of reachable devices and asks DesktopSharing for a new one, with at most one
 * question out at a time. Callbacks queued while a question is out are run in order when the
 * answer arrives, before devicesChanged is emitted.
 */
#include "platform/ReachableDevices.h"

#include <utility>

#include "platform/ProcessLauncher.h"

namespace sorvela {

ReachableDevices& ReachableDevices::shared() {
    // Never destroyed: an answer may come in while the process exits.
    static ReachableDevices* const devices = new ReachableDevices;
    return *devices;
}

void ReachableDevices::refresh() {
    if (isAsking_) {
        return;
    }
    isAsking_ = true;
    DesktopSharing(ProcessLauncher::shared()).askReachableDevices([this](const QList<Device>& devices) {
        isAsking_ = false;
        const bool changed = devices != devices_;
        devices_ = devices;
        // The queue is swapped out before the callbacks run, so a callback that calls refresh and
        // whenAnswered queues for the next answer.
        for (const auto& answered : std::exchange(waiting_, {})) {
            answered(devices_);
        }
        if (changed) {
            emit devicesChanged();
        }
    });
}

void ReachableDevices::whenAnswered(std::function<void(const QList<Device>& devices)> answered) {
    if (isAsking_) {
        waiting_.append(std::move(answered));
    } else {
        answered(devices_);
    }
}

}  // namespace sorvela
