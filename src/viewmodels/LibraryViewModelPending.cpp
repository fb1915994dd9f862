// Operations whose full behaviour is still being built: copy jobs and mounts. Each
// moves into a file of its own when it is done.

#include "viewmodels/LibraryViewModel.h"

#include "models/FileURL.h"

namespace sorvela {

// ---- Copy orchestration -------------------------------------------------------------

void LibraryViewModel::startCopy(const std::optional<CopyService::Export>& exportRequest,
                                 const std::optional<SharingAnchor>& sharingFrom) {
    Q_UNUSED(exportRequest);
    Q_UNUSED(sharingFrom);
}

void LibraryViewModel::cancelCopy() {
    copyTask_.request_stop();
}

bool LibraryViewModel::chooseCopyDestination() {
    return false;
}

void LibraryViewModel::showExportOptions(const QList<PhotoItem>& items,
                                         const std::optional<ExportLook>& look) {
    Q_UNUSED(items);
    Q_UNUSED(look);
}

// ---- Mount watching and ejecting ----------------------------------------------------

void LibraryViewModel::observeMounts() {
    connect(desktop_.mountMonitor.get(), &MountMonitor::mountsChanged, this,
            &LibraryViewModel::handleMountChange);
}

void LibraryViewModel::handleMountChange(const std::optional<QString>& volumeURL, bool didUnmount) {
    Q_UNUSED(volumeURL);
    Q_UNUSED(didUnmount);
}

void LibraryViewModel::eject(const VolumeInfo& volume) {
    Q_UNUSED(volume);
}

}  // namespace sorvela
