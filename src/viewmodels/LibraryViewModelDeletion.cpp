// Deleting rejects: the request, the confirmation and the task that removes the files
// and brings the library up to date.

#include <QDir>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "models/FileURL.h"
#include "platform/FileOperations.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "utilities/FutureCompletion.h"
#include "viewmodels/LibraryPreferences.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

namespace {

QSet<QString> urlsOf(const QList<PhotoItem>& items) {
    QSet<QString> urls;
    for (const PhotoItem& item : items) {
        urls.insert(item.url);
    }
    return urls;
}

QStringList urlList(const QList<PhotoItem>& items) {
    QStringList urls;
    for (const PhotoItem& item : items) {
        urls.append(item.url);
    }
    return urls;
}

QSet<QString> pairKeysOf(const QList<PhotoItem>& items) {
    QSet<QString> keys;
    for (const PhotoItem& item : items) {
        keys.insert(FileURL::sidecarURL(item.url));
    }
    return keys;
}

// Whether a file other than a sidecar still carries the sidecar's base name in its
// folder (in any case): a RAW file of a format the scan does not list still needs its
// sidecar, and other editors keep their settings in it.
bool sidecarIsStillUsed(const QString& sidecar) {
    const QString base = FileURL::fileName(FileURL::deletingPathExtension(sidecar)).toString();
    const QStringList names =
        QDir(FileURL::folder(sidecar)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
        return FileURL::pathExtension(name).compare(QLatin1String("xmp"), Qt::CaseInsensitive) !=
                   0 &&
               FileURL::deletingPathExtension(name).compare(base, Qt::CaseInsensitive) == 0;
    });
}

// Erases the file or moves it to the Trash; the reason when it stays.
std::optional<QString> removeFile(const QString& path, bool permanently) {
    if (permanently) {
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        return std::nullopt;
    }
    QString reason;
    if (!Trash::moveToTrash(path, &reason)) {
        return reason;
    }
    return std::nullopt;
}

QString copyInProgressText() {
    return Texts::localized(
        "A copy is in progress. Wait for it to finish, or cancel it, before deleting.");
}

}  // namespace

void LibraryViewModel::requestDeleteForFocused() {
    if (const std::optional<PhotoItem> item = focusedItem()) {
        requestDelete(actionTargets(*item));
    }
}

void LibraryViewModel::requestDelete(const QList<PhotoItem>& items) {
    if (items.isEmpty()) {
        return;
    }
    if (copyState_.isRunning()) {
        setDeleteError(copyInProgressText());
        return;
    }
    // Whether the files are erased is settled now, by the volumes that hold them, so
    // that what the confirmation says is what happens.
    pendingDeletesPermanently_ = erasesFiles(urlList(items));
    setPendingDeletion(items);
    emit deletesPermanentlyChanged();
}

QList<PhotoItem> LibraryViewModel::pairedFiles(const QList<PhotoItem>& items) const {
    const QSet<QString> chosen = urlsOf(items);
    const QSet<QString> keys = pairKeysOf(items);
    QList<PhotoItem> paired;
    for (const PhotoItem& item : items_) {
        if (!chosen.contains(item.url) && keys.contains(FileURL::sidecarURL(item.url))) {
            paired.append(item);
        }
    }
    return paired;
}

bool LibraryViewModel::deletesPermanently() const {
    if (pendingDeletion_) {
        return pendingDeletesPermanently_;
    }
    return sourceURL_ && erasesFiles({*sourceURL_});
}

bool LibraryViewModel::erasesFiles(const QStringList& urls) const {
    const bool allOnCards =
        !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [&](const QString& url) {
            const VolumeInfo* volume = volumeHolding(url);
            return volume != nullptr && volume->isRemovable;
        });
    if (!allOnCards) {
        return false;
    }
    return defaults_->boolValue(LibraryPreferences::cardDeleteErasesKey).value_or(true);
}

void LibraryViewModel::confirmDeletion() {
    if (!pendingDeletion_) {
        return;
    }
    // The copy may have started while the confirmation was open; it reads these files.
    if (copyState_.isRunning()) {
        setPendingDeletion(std::nullopt);
        setDeleteError(copyInProgressText());
        return;
    }
    QList<PhotoItem> list = *pendingDeletion_;
    if (deletesPairedFiles_) {
        list += pairedFiles(*pendingDeletion_);
    }
    deleteItems(list);
}

void LibraryViewModel::deleteItems(const QList<PhotoItem>& items) {
    const bool permanently =
        pendingDeletion_ ? pendingDeletesPermanently_ : erasesFiles(urlList(items));
    if (pendingDeletion_) {
        setPendingDeletion(std::nullopt);
        emit deletesPermanentlyChanged();
    }
    const QSet<QString> removed = urlsOf(items);
    // The sidecars of the shots that lose every scanned file.
    QSet<QString> sidecars = pairKeysOf(items);
    for (const PhotoItem& item : std::as_const(items_)) {
        if (!removed.contains(item.url)) {
            sidecars.remove(FileURL::sidecarURL(item.url));
        }
    }
    const QStringList files = urlList(items);
    const QStringList sidecarList(sidecars.cbegin(), sidecars.cend());
    const QFuture<QList<DeletionFailure>> removal = TaskExecutor::shared().run(
        TaskPriority::userInitiated,
        [files, sidecarList, permanently] { return removeFiles(files, sidecarList, permanently); });
    thenOnMainThread(removal, this,
                     [this, removed, sidecars](const QList<DeletionFailure>& failures) {
                         applyDeletion(removed, sidecars, failures);
                     });
}

void LibraryViewModel::applyDeletion(const QSet<QString>& requested, const QSet<QString>& sidecars,
                                     const QList<DeletionFailure>& failures) {
    QSet<QString> removed = requested;
    QSet<QString> keptKeys;
    for (const DeletionFailure& failure : failures) {
        removed.remove(failure.url);
        keptKeys.insert(FileURL::sidecarURL(failure.url));
    }

    // The focus moves to the next photo that stays, else the one before.
    if (focusedID_ && removed.contains(*focusedID_)) {
        std::optional<QString> next;
        if (const std::optional<qsizetype> index = focusedIndex()) {
            for (qsizetype i = *index; i < visibleItems_.size() && !next; ++i) {
                if (!removed.contains(visibleItems_[i].url)) {
                    next = visibleItems_[i].url;
                }
            }
            for (qsizetype i = *index - 1; i >= 0 && !next; --i) {
                if (!removed.contains(visibleItems_[i].url)) {
                    next = visibleItems_[i].url;
                }
            }
            setFocusedID(next);
        }
    }

    setCheckedIDs(checkedIDs_ - removed);

    QHash<QString, Rating> ratings = ratings_;
    for (const QString& key : sidecars) {
        if (!keptKeys.contains(key)) {
            ratings.remove(key);
            rawSidecars_.remove(key);
        }
    }
    setRatings(ratings);

    QList<PhotoItem> remaining;
    for (const PhotoItem& item : std::as_const(items_)) {
        if (!removed.contains(item.url)) {
            remaining.append(item);
        }
    }
    setItems(remaining);

    if (failures.size() == 1) {
        setDeleteError(
            Texts::format(Texts::localized("Couldn't delete %@: %@"),
                          {FileURL::fileName(failures[0].url).toString(), failures[0].reason}));
    } else if (failures.size() > 1) {
        setDeleteError(Texts::format(Texts::localized("Couldn't delete %@ (and %lld more): %@"),
                                     {FileURL::fileName(failures[0].url).toString(),
                                      QString::number(failures.size() - 1), failures[0].reason}));
    }
}

QList<LibraryViewModel::DeletionFailure> LibraryViewModel::removeFiles(const QStringList& files,
                                                                       const QStringList& sidecars,
                                                                       bool permanently) {
    QList<DeletionFailure> failures;
    QSet<QString> failedKeys;
    for (const QString& file : files) {
        if (const std::optional<QString> reason = removeFile(file, permanently)) {
            failures.append({file, *reason});
            failedKeys.insert(FileURL::sidecarURL(file));
        }
    }
    // A sidecar goes only with the last file of its shot; failing to remove it is not
    // worth an alert (the photos are gone).
    for (const QString& sidecar : sidecars) {
        if (failedKeys.contains(sidecar) || !FileOperations::exists(sidecar) ||
            sidecarIsStillUsed(sidecar)) {
            continue;
        }
        removeFile(sidecar, permanently);
    }
    return failures;
}

}  // namespace sorvela
