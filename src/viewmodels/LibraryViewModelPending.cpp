// Operations whose full behaviour is still being built: marks and ratings, deletion,
// copy jobs and mounts. Each moves into a file of its own when it is done.

#include "viewmodels/LibraryViewModel.h"

#include "models/FileURL.h"

namespace sorvela {

// ---- Marks and ratings --------------------------------------------------------------

void LibraryViewModel::toggleChecked(const QString& url) {
    QSet<QString> ids = checkedIDs_;
    if (!ids.remove(url)) {
        ids.insert(url);
    }
    setCheckedIDs(ids);
}

void LibraryViewModel::markRange(const QString& url) {
    Q_UNUSED(url);
}

qint64 LibraryViewModel::checkedBytes() const {
    qint64 total = 0;
    for (const PhotoItem& item : items_) {
        if (checkedIDs_.contains(item.url)) {
            total += item.fileSize;
        }
    }
    return total;
}

QList<PhotoItem> LibraryViewModel::actionTargets(const PhotoItem& item) const {
    if (!checkedIDs_.contains(item.url) || checkedIDs_.size() < 2) {
        return {item};
    }
    QList<PhotoItem> targets;
    for (const PhotoItem& photo : items_) {
        if (checkedIDs_.contains(photo.url)) {
            targets.append(photo);
        }
    }
    return targets;
}

void LibraryViewModel::setRating(Rating rating, const QString& url) {
    Q_UNUSED(rating);
    Q_UNUSED(url);
}

LibraryViewModel::RatingStorage LibraryViewModel::ratingStorage(const QString& url) const {
    const QString key = FileURL::sidecarURL(url);
    return rawSidecars_.contains(key) ? RatingStorage::sidecar(key) : RatingStorage::sessionOnly();
}

Rating LibraryViewModel::rating(const QString& url) const {
    return ratings_.value(FileURL::sidecarURL(url));
}

QFuture<void> LibraryViewModel::pendingSidecarWrites() const {
    return lastSidecarWrite_;
}

// ---- Deletion -----------------------------------------------------------------------

void LibraryViewModel::requestDeleteForFocused() {
    if (const std::optional<PhotoItem> item = focusedItem()) {
        requestDelete(actionTargets(*item));
    }
}

void LibraryViewModel::requestDelete(const QList<PhotoItem>& items) {
    Q_UNUSED(items);
}

QList<PhotoItem> LibraryViewModel::pairedFiles(const QList<PhotoItem>& items) const {
    Q_UNUSED(items);
    return {};
}

bool LibraryViewModel::deletesPermanently() const {
    return false;
}

void LibraryViewModel::confirmDeletion() {}

void LibraryViewModel::deleteItems(const QList<PhotoItem>& items) {
    Q_UNUSED(items);
}

QList<LibraryViewModel::DeletionFailure> LibraryViewModel::removeFiles(const QStringList& files,
                                                                       const QStringList& sidecars,
                                                                       bool permanently) {
    Q_UNUSED(files);
    Q_UNUSED(sidecars);
    Q_UNUSED(permanently);
    return {};
}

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
