// Choosing the source (cards, the last run's folder, recent folders, the open panel)
// and scanning it.

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/CancellationError.h"
#include "platform/MainThread.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/FileScanner.h"
#include "services/XMPService.h"
#include "utilities/FutureCompletion.h"
#include "utilities/PhotoCatalog.h"
#include "viewmodels/LibraryPreferences.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

namespace {

constexpr qsizetype maximumRecentFolders = 6;

qsizetype pathComponentCount(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts).size();
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

QString userName() {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

}  // namespace

// ---- Volumes ------------------------------------------------------------------------

QFuture<void> LibraryViewModel::refreshVolumes() {
    const quint64 request = ++volumeRequests_;
    return thenOnMainThread(
        desktop_.listVolumes(), this,
        [this, request](const QList<VolumeInfo>& volumes) { applyVolumes(request, volumes); });
}

void LibraryViewModel::applyVolumes(quint64 request, const QList<VolumeInfo>& volumes) {
    // Listings can overlap (a mount notification during the launch refresh). One that
    // comes back after a newer one was applied describes an older state of the machine:
    // applying it would list a card that is gone or hide one that just arrived.
    if (request < appliedVolumeRequest_) {
        return;
    }
    appliedVolumeRequest_ = request;
    setVolumes(volumes);

    if (!sourceURL_) {
        for (const VolumeInfo& volume : std::as_const(volumes_)) {
            if (volume.isRemovable) {
                setSourceURL(volume.preferredSourceURL());
                break;
            }
        }
    }
    // The last run's folder counts only at launch, and never over a card.
    if (!sourceURL_ && !hasRestoredSource_) {
        const std::optional<QString> last =
            defaults_->stringValue(LibraryPreferences::lastSourceKey);
        if (last && !last->isEmpty() && exists(*last)) {
            setSourceURL(*last);
        }
    }
    hasRestoredSource_ = true;
}

void LibraryViewModel::selectVolume(const std::optional<QString>& id) {
    if (!id) {
        return;
    }
    for (const VolumeInfo& volume : std::as_const(volumes_)) {
        if (volume.url == *id) {
            setSourceURL(volume.preferredSourceURL());
            return;
        }
    }
}

std::optional<QString> LibraryViewModel::selectedVolumeID() const {
    if (!sourceURL_) {
        return std::nullopt;
    }
    if (const VolumeInfo* volume = volumeHolding(*sourceURL_)) {
        return volume->url;
    }
    return std::nullopt;
}

const VolumeInfo* LibraryViewModel::volumeHolding(const QString& url) const {
    const VolumeInfo* winner = nullptr;
    for (const VolumeInfo& volume : std::as_const(volumes_)) {
        if (!FileURL::isContained(url, volume.url)) {
            continue;
        }
        // The deepest mount point holds the source: a card mounted below the root
        // volume wins over the root.
        if (winner == nullptr || pathComponentCount(volume.url) > pathComponentCount(winner->url)) {
            winner = &volume;
        }
    }
    return winner;
}

// ---- Recent folders -----------------------------------------------------------------

QStringList LibraryViewModel::availableRecentFolders() const {
    QStringList available;
    for (const QString& folder : std::as_const(recentFolders_)) {
        if (exists(folder)) {
            available.append(folder);
        }
    }
    return available;
}

void LibraryViewModel::addRecentFolder(const QString& url) {
    const QString folder = FileURL::standardized(url);
    // A card or volume is in the sidebar already; its root or photo folder is not a
    // recent folder.
    for (const VolumeInfo& volume : std::as_const(volumes_)) {
        const QString root = FileURL::standardized(volume.url);
        const QString photos = FileURL::appending(root, QStringLiteral("DCIM"));
        if (root == folder || (QFileInfo(photos).isDir() && photos == folder)) {
            return;
        }
    }
    changeRecentFolders([&](QStringList& list) { list.removeAll(folder); });
    changeRecentFolders([&](QStringList& list) { list.prepend(folder); });
    changeRecentFolders([](QStringList& list) {
        while (list.size() > maximumRecentFolders) {
            list.removeLast();
        }
    });
}

void LibraryViewModel::openRecentFolder(const QString& url) {
    addRecentFolder(url);
    const QString wanted = FileURL::standardized(url);
    for (const QString& folder : std::as_const(recentFolders_)) {
        if (FileURL::standardized(folder) == wanted) {
            setSourceURL(folder);
            return;
        }
    }
    setSourceURL(url);
}

void LibraryViewModel::removeRecentFolder(const QString& url) {
    changeRecentFolders([&](QStringList& list) { list.removeAll(url); });
}

QString LibraryViewModel::defaultBrowseFolder() {
    const QString user = userName();
    if (!user.isEmpty()) {
        for (const QString& media : {QStringLiteral("/media/"), QStringLiteral("/run/media/")}) {
            const QString folder = media + user;
            if (QFileInfo(folder).isDir()) {
                return folder;
            }
        }
    }
    return QDir::homePath();
}

void LibraryViewModel::chooseFolder() {
    const QString start = sourceURL_.value_or(defaultBrowseFolder());
    if (const std::optional<QString> folder = desktop_.chooseFolder(start)) {
        openRecentFolder(*folder);
    }
}

// ---- Scanning -----------------------------------------------------------------------

void LibraryViewModel::sourceDidChange(const std::optional<QString>& previous) {
    if (previous == sourceURL_) {
        return;
    }
    setSearchText(QString());
    // A confirmation or export set up for the old photos must not act on the new ones.
    setPendingDeletion(std::nullopt);
    if (copyState_.kind() == CopyState::Kind::configuringExport) {
        setCopyState(CopyState::idle());
    }
    if (sourceURL_) {
        defaults_->setValue(LibraryPreferences::lastSourceKey, *sourceURL_);
    }
    rescan();
}

void LibraryViewModel::rescan() {
    scanTask_.request_stop();
    ++scanGeneration_;
    setItems({});
    setScanError(std::nullopt);
    setLeftOutFilesMessage(std::nullopt);
    setFocusedID(std::nullopt);
    setViewMode(ViewMode::grid);
    setShowsOnlyChecked(false);
    setRatingFilter(std::nullopt);
    setCheckedIDs({});
    setRatings({});
    rawSidecars_.clear();
    if (!sourceURL_) {
        setScanning(false);
        clearCaches();
        return;
    }
    setScanning(true);
    // A rating given just before must read back as given, so the sidecars are read once
    // the writes queued so far have reached them.
    whenEnded(lastSidecarWrite_, this, [this, source = *sourceURL_, generation = scanGeneration_] {
        if (generation == scanGeneration_) {
            startScan(source);
        }
    });
}

namespace {

// Names beyond this many are counted, not listed: the alert must fit on the screen.
constexpr qsizetype listedLeftOutFiles = 10;

// Tells which files a scan of `source` left out and why, each by its path inside the
// source, so that the user can find them and rename them with another program.
QString leftOutFilesText(const QString& source, const QStringList& unnamable) {
    const QDir folder(source);
    QStringList names;
    for (const QString& path : unnamable.first(std::min(unnamable.size(), listedLeftOutFiles))) {
        names.append(folder.relativeFilePath(path));
    }
    if (unnamable.size() > listedLeftOutFiles) {
        names.append(Texts::format(Texts::localized("and %lld more"),
                                   {QString::number(unnamable.size() - listedLeftOutFiles)}));
    }
    const QString reason =
        unnamable.size() == 1
            ? Texts::localized(
                  "This file is not shown: its name is not valid UTF-8 text, so it "
                  "can't be opened, copied or deleted here. Rename it with a file "
                  "manager to work with it here.")
            : Texts::format(Texts::localized("These %lld files are not shown: their names are "
                                             "not valid UTF-8 text, so they can't be opened, "
                                             "copied or deleted here. Rename them with a file "
                                             "manager to work with them here."),
                            {QString::number(unnamable.size())});
    return reason + QStringLiteral("\n\n") + names.join(u'\n');
}

// Sidecars are read in parts of at least this many, on several threads at once.
constexpr qsizetype sidecarsPerPart = 1024;
constexpr qsizetype maximumSidecarParts = 4;

// What a scan gathers on the pool. The sort keys and the ratings (in parts) are worked
// out by several tasks at once; whichever finishes last hands the whole result to the
// main thread.
struct ScanResult {
    QList<PhotoItem> photos;
    QStringList unnamable;
    QSet<QString> rawSidecars;
    std::vector<QHash<QString, Rating>> ratingParts;
    std::shared_ptr<const PhotoCatalog> catalog;
    std::atomic<qsizetype> unfinishedParts{0};
};

}  // namespace

void LibraryViewModel::startScan(const QString& source) {
    scanTask_ = std::stop_source();
    const std::stop_token token = scanTask_.get_token();
    const quint64 generation = scanGeneration_;
    QPointer<LibraryViewModel> self(this);

    auto finishPart = [self, generation](const std::shared_ptr<ScanResult>& result) {
        if (result->unfinishedParts.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return;  // other parts are still at work
        }
        if (CurrentTask::isCancelled()) {
            return;
        }
        QHash<QString, Rating> ratings;
        for (QHash<QString, Rating>& part : result->ratingParts) {
            ratings.insert(part);
        }
        MainThread::post(self, [self, generation, result, ratings = std::move(ratings)]() mutable {
            self->publishScan(generation, std::move(result->photos), std::move(result->rawSidecars),
                              std::move(ratings), std::move(result->catalog), result->unnamable);
        });
    };

    TaskExecutor::shared().post(
        TaskPriority::normal,
        [self, source, generation, token, finishPart] {
            auto result = std::make_shared<ScanResult>();
            try {
                FileScanner::Result scan = FileScanner::scan(source);
                result->photos = std::move(scan.photos);
                result->unnamable = std::move(scan.unnamable);
            } catch (const CancellationError&) {
                return;
            } catch (const std::exception&) {
                const QString message = describeError(std::current_exception());
                MainThread::post(self, [self, generation, message] {
                    if (self->scanGeneration_ == generation) {
                        self->setScanError(message);
                        self->setScanning(false);
                    }
                });
                return;
            }
            // The sidecars of RAW shots hold their ratings; a JPEG or HEIF file's shot
            // is rated through its RAW partner's sidecar or not at all.
            for (const PhotoItem& photo : std::as_const(result->photos)) {
                if (MediaKinds::ofPath(photo.url) == MediaKind::raw) {
                    result->rawSidecars.insert(FileURL::sidecarURL(photo.url));
                }
            }
            const QStringList sidecars(result->rawSidecars.cbegin(), result->rawSidecars.cend());
            const qsizetype parts =
                std::clamp<qsizetype>(sidecars.size() / sidecarsPerPart, 1, maximumSidecarParts);
            const qsizetype partSize = (sidecars.size() + parts - 1) / parts;
            result->ratingParts.resize(parts);
            result->unfinishedParts = parts + 1;

            TaskExecutor::shared().post(
                TaskPriority::normal,
                [result, finishPart] {
                    result->catalog = std::make_shared<const PhotoCatalog>(result->photos);
                    finishPart(result);
                },
                token);
            for (qsizetype part = parts - 1; part >= 0; --part) {
                auto readPart = [result, finishPart, part,
                                 files = sidecars.mid(part * partSize, partSize)] {
                    result->ratingParts[part] = XMPService::readRatings(files);
                    finishPart(result);
                };
                if (part == 0) {
                    readPart();  // this task reads the first part itself
                } else {
                    TaskExecutor::shared().post(TaskPriority::normal, std::move(readPart), token);
                }
            }
        },
        token);
}

void LibraryViewModel::publishScan(quint64 generation, QList<PhotoItem> photos,
                                   QSet<QString> rawSidecars, QHash<QString, Rating> ratings,
                                   std::shared_ptr<const PhotoCatalog> catalog,
                                   const QStringList& unnamable) {
    // A newer change of source has started another scan (or emptied the list).
    if (generation != scanGeneration_) {
        return;
    }
    // Ratings first, so no photo of the new scan ever shows without its rating.
    rawSidecars_ = std::move(rawSidecars);
    setRatings(ratings);
    catalog_ = std::move(catalog);
    setItems(photos);
    setScanning(false);
    if (!unnamable.isEmpty() && sourceURL_) {
        setLeftOutFilesMessage(leftOutFilesText(*sourceURL_, unnamable));
    }
}

}  // namespace sorvela
