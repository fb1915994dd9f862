// Cards and drives coming and going: interrupting a copy that loses its card or drive,
// dropping a source that went, opening a newly inserted card, and ejecting.

#include "models/FileURL.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "utilities/FutureCompletion.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

// Connects the monitor's signal to handleMountChange, so every mount and unmount the monitor
// reports reaches the handler on the main thread.
void LibraryViewModel::observeMounts() {
    connect(desktop_.mountMonitor.get(), &MountMonitor::mountsChanged, this,
            &LibraryViewModel::handleMountChange);
}

void LibraryViewModel::handleMountChange(const std::optional<QString>& volumeURL, bool didUnmount) {
    // Only an unmount that names its volume can interrupt a copy or drop the source. A mount, or
    // an unmount with no mount point, goes straight to the volume refresh below.
    if (didUnmount && volumeURL) {
        const QString& volume = *volumeURL;
        if (copyState_.isRunning()) {
            // The source is checked before the destination, so a copy that reads and writes on one
            // volume gets the card message. The message is set before cancelCopy stops the task.
            if (copyJobSource_ && FileURL::isContained(*copyJobSource_, volume)) {
                setCopyInterruption(Texts::localized(
                    "The card was removed during the copy. Files that finished are complete; "
                    "reinsert the card, mark the photos and copy again — files already copied "
                    "are skipped."));
                cancelCopy();
            } else if (copyJobDestination_ && FileURL::isContained(*copyJobDestination_, volume)) {
                setCopyInterruption(Texts::localized(
                    "The destination drive was disconnected during the copy. Reconnect it and "
                    "copy again — files already copied are skipped."));
                cancelCopy();
            }
        }
        // This runs whether or not a copy was running: a source anywhere inside the vanished
        // volume is cleared.
        if (sourceURL_ && FileURL::isContained(*sourceURL_, volume)) {
            setSourceURL(std::nullopt);
        }
    }
    // The volume list is refreshed for mounts and unmounts alike, and the follow-up runs once that
    // refresh has ended. Only a fresh mount with a known mount point, while no copy runs, goes on
    // to open the card.
    whenEnded(refreshVolumes(), this, [this, volumeURL, didUnmount] {
        if (didUnmount || !volumeURL || copyState_.isRunning()) {
            return;
        }
        // Both paths are standardized before they are compared. Only a removable volume is opened,
        // and the first match ends the search.
        const QString mounted = FileURL::standardized(*volumeURL);
        for (const VolumeInfo& volume : std::as_const(volumes_)) {
            if (volume.isRemovable && FileURL::standardized(volume.url) == mounted) {
                selectVolume(volume.url);
                return;
            }
        }
    });
}

void LibraryViewModel::eject(const VolumeInfo& volume) {
    if (copyState_.isRunning()) {
        setEjectError(Texts::localized(
            "A copy is in progress. Wait for it to finish, or cancel it, before ejecting."));
        return;
    }
    // A second eject while one is in flight is ignored without a message, because
    // ejectingVolumeID_ stays set until the desktop reports back.
    if (ejectingVolumeID_) {
        return;
    }
    setEjectingVolumeID(volume.url);
    // Remembers whether this eject took the source away, so that a failed eject can put it back.
    const bool clearedSource = sourceURL_ && FileURL::isContained(*sourceURL_, volume.url);
    if (clearedSource) {
        setSourceURL(std::nullopt);
    }
    // Ratings given just before must reach the card before it goes.
    whenEnded(lastSidecarWrite_, this,
              [this, volume, clearedSource] { unmountAndEject(volume, clearedSource); });
}

// The desktop's callable and the URL are captured by value, so the background task reads no member
// of this object.
void LibraryViewModel::unmountAndEject(const VolumeInfo& volume, bool clearedSource) {
    // The desktop retries a busy drive once by itself.
    const QFuture<std::optional<QString>> ejected = TaskExecutor::shared().run(
        TaskPriority::userInitiated, [unmountAndEject = desktop_.unmountAndEject,
                                      url = volume.url] { return unmountAndEject(url); });
    thenOnMainThread(
        ejected, this, [this, volume, clearedSource](const std::optional<QString>& failure) {
            if (failure) {
                setEjectError(Texts::format(Texts::localized("Couldn't eject “%@”: %@"),
                                            {volume.name, *failure}));
                // Put the card's photos back, unless the user has opened something else
                // meanwhile.
                if (clearedSource && !sourceURL_) {
                    setSourceURL(volume.preferredSourceURL());
                }
            }
            // Cleared after success and failure alike, which lets a later eject proceed.
            setEjectingVolumeID(std::nullopt);
        });
}

}  // namespace sorvela
