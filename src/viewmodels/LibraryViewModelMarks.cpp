// Marks and star ratings, and the chain of sidecar writes that keeps ratings of RAW
// shots on disk.

#include <algorithm>

#include "models/FileURL.h"
#include "platform/Texts.h"
#include "services/XMPService.h"
#include "utilities/FutureCompletion.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

void LibraryViewModel::toggleChecked(const QString& url) {
    QSet<QString> ids = checkedIDs_;
    if (!ids.remove(url)) {
        ids.insert(url);
    }
    setCheckedIDs(ids);
}

void LibraryViewModel::markRange(const QString& url) {
    const auto target = std::find_if(visibleItems_.cbegin(), visibleItems_.cend(),
                                     [&](const PhotoItem& item) { return item.url == url; });
    if (target == visibleItems_.cend()) {
        return;
    }
    const qsizetype end = target - visibleItems_.cbegin();
    const qsizetype anchor = focusedIndex().value_or(end);
    QSet<QString> ids = checkedIDs_;
    for (qsizetype i = std::min(anchor, end); i <= std::max(anchor, end); ++i) {
        ids.insert(visibleItems_[i].url);
    }
    setCheckedIDs(ids);
    setFocusedID(url);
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
    const QString key = FileURL::sidecarURL(url);
    const bool unchanged =
        ratings_.contains(key) ? ratings_.value(key) == rating : rating == Rating();
    // Giving the same rating again is how the user retries a write that failed, so it
    // only counts as unchanged while the sidecar holds it.
    if (unchanged && !failedSidecarWrites_.contains(key)) {
        return;
    }
    QHash<QString, Rating> ratings = ratings_;
    if (rating == Rating()) {
        ratings.remove(key);
    } else {
        ratings.insert(key, rating);
    }
    setRatings(ratings);
    if (rawSidecars_.contains(key)) {
        queueSidecarWrite(rating, key, url);
    }
}

void LibraryViewModel::queueSidecarWrite(Rating rating, const QString& sidecar,
                                         const QString& url) {
    // The sidecar service performs writes one at a time in the order they are asked
    // for, so each write follows the previous one; the report comes back here.
    const QString fileName = FileURL::fileName(url).toString();
    lastSidecarWrite_ =
        thenOnMainThread(XMPService::shared().setRatingAsync(rating, sidecar), this,
                         [this, sidecar, fileName](const std::optional<XMPError>& error) {
                             if (!error) {
                                 failedSidecarWrites_.remove(sidecar);
                                 return;
                             }
                             failedSidecarWrites_.insert(sidecar);
                             setRatingSaveError(Texts::format(
                                 Texts::localized("Couldn't save the rating for %@: %@"),
                                 {fileName, error->localizedDescription()}));
                         });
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

}  // namespace sorvela
