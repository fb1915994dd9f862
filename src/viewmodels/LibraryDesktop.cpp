/*
 * Returns a copy in which every unset hook is filled: the panels act as cancelled, the beep, share
 * and analytics do nothing, eject reports an error, volumes come from VolumeService, and a fresh
 * MountMonitor is made. Hooks already set are kept as they are.
 */
#include "viewmodels/LibraryDesktop.h"

#include "platform/Texts.h"
#include "services/VolumeService.h"

namespace sorvela {

LibraryDesktop LibraryDesktop::completed() const {
    LibraryDesktop desktop = *this;
    if (!desktop.chooseFolder) {
        desktop.chooseFolder = [](const QString&) { return std::optional<QString>(); };
    }
    if (!desktop.chooseCopyDestination) {
        desktop.chooseCopyDestination = [](const QString&, bool) {
            return std::optional<CopyDestinationChoice>();
        };
    }
    if (!desktop.beep) {
        desktop.beep = [] {};
    }
    if (!desktop.presentShare) {
        desktop.presentShare = [](const QStringList&, const SharingAnchor&) {};
    }
    if (!desktop.unmountAndEject) {
        // Claiming success here would leave a card mounted that the user was told is gone.
        desktop.unmountAndEject = [](const QString&) {
            // Returning an error keeps the card from being reported as ejected.
            return std::optional<QString>(Texts::localized("Ejecting isn't available."));
        };
    }
    if (!desktop.sendAnalytics) {
        desktop.sendAnalytics = [](const QString&, const QVariantMap&) {};
    }
    if (!desktop.listVolumes) {
        desktop.listVolumes = [] { return VolumeService().mountedVolumes(); };
    }
    if (!desktop.mountMonitor) {
        desktop.mountMonitor = std::make_shared<MountMonitor>();
    }
    return desktop;
}

}  // namespace sorvela
