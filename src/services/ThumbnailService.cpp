/*
 * Serves photo thumbnails at a fixed set of bucket sizes through one shared in-memory loader, and
 * answers synchronous lookups from that loader's cache. A full thumbnail is stamped, then looked
 * up in the disk cache; on a miss it waits for a card-read slot in the limiter, decodes the
 * original, and queues a disk write. Quick thumbnails take the embedded image and skip both the
 * limiter and the disk cache. Prefetches run at low limiter priority, and their handles stay in
 * `prefetches_` so that a visible request for the same key can raise them.
 */
#include "services/ThumbnailService.h"

#include <QLatin1String>

#include <algorithm>

#include "platform/FreedesktopThumbnailCache.h"

namespace sorvela {

ThumbnailService& ThumbnailService::shared() {
    // With empty decode steps and the shared executor, built once on first use; `holdLimit` takes
    // its declared default.
    static ThumbnailService service({}, TaskExecutor::shared(),
                                    std::make_shared<FreedesktopThumbnailCache>());
    return service;
}

ThumbnailService::ThumbnailService(DecodeSteps decode, TaskExecutor& executor,
                                   std::shared_ptr<ThumbnailDiskCache> disk,
                                   std::chrono::milliseconds holdLimit)
    : decode_(std::move(decode)),
      executor_(executor),
      disk_(std::move(disk)),
      loader_(std::make_shared<ImageCache>(ImageCache::thumbnails), executor),
      cardReads_(std::make_shared<AsyncLimiter>(cardReadSlots, executor, holdLimit)),
      prefetches_(std::make_shared<Locked<QHash<QString, AsyncLimiter::PriorityHandle>>>()) {}

TaskPriority ThumbnailService::callersPriority(std::optional<TaskPriority> priority) {
    // An explicit priority wins, then the calling task's own, then userInitiated.
    return priority.value_or(TaskExecutor::currentPriority().value_or(TaskPriority::userInitiated));
}

// Returns the first bucket at least `pixelSize`, so `sizeBuckets` must ascend; a request above the
// largest bucket gets the largest bucket.
int ThumbnailService::bucket(int pixelSize) {
    for (int size : sizeBuckets) {
        if (size >= pixelSize) {
            return size;
        }
    }
    return sizeBuckets.back();
}

// For example, bucket 256 and "/a.jpg" give "256|/a.jpg", so each bucket of a path is cached
// apart.
QString ThumbnailService::thumbnailKey(int bucket, const QString& path) {
    return QString::number(bucket) + QLatin1Char('|') + path;
}

// The "exif|" prefix cannot begin a bucket key, whose first characters are digits, so a quick
// image never answers for a full one.
QString ThumbnailService::quickKey(const QString& path) {
    return QLatin1String("exif|") + path;
}

QFuture<QImage> ThumbnailService::thumbnail(const QString& path, int pixelSize,
                                            std::stop_token token,
                                            std::optional<TaskPriority> priority) {
    const int size = bucket(pixelSize);
    const QString key = thumbnailKey(size, path);
    // A low-priority prefetch still queued for this key is raised, so the visible request need not
    // wait behind other prefetches.
    prefetches_->withLock([&](auto& running) {
        if (const auto prefetch = running.value(key)) {
            prefetch->raise();
        }
    });
    // A visible request decodes under a high limiter handle.
    return loader_.load(key, callersPriority(priority),
                        decodeWork(path, size, AsyncLimiter::handle(AsyncLimiter::Priority::high)),
                        std::move(token));
}

QFuture<QImage> ThumbnailService::quickThumbnail(const QString& path, std::stop_token token,
                                                 std::optional<TaskPriority> priority) {
    // A cancelled request yields a null image without reading the file; a missing embedded
    // thumbnail also gives a null image.
    auto work = [decode = decode_, path] {
        if (CurrentTask::isCancelled()) {
            return QtFuture::makeReadyFuture(QImage());
        }
        return QtFuture::makeReadyFuture(decode.embeddedThumbnail(path).value_or(QImage()));
    };
    return loader_.load(quickKey(path), callersPriority(priority), std::move(work),
                        std::move(token));
}

QImage ThumbnailService::cachedThumbnail(const QString& path, int pixelSize) const {
    const int wanted = bucket(pixelSize);
    // Checks buckets from the wanted size upward and returns the smallest one cached. A smaller
    // bucket is never returned, even when it is in memory.
    for (int size : sizeBuckets) {
        if (size < wanted) {
            continue;
        }
        if (QImage image = loader_.cached(thumbnailKey(size, path)); !image.isNull()) {
            return image;
        }
    }
    return {};
}

QImage ThumbnailService::cachedQuickThumbnail(const QString& path) const {
    return loader_.cached(quickKey(path));
}

QImage ThumbnailService::largestCachedThumbnail(const QString& path) const {
    // Walks the buckets from largest to smallest, taking any size.
    for (auto size = sizeBuckets.rbegin(); size != sizeBuckets.rend(); ++size) {
        if (QImage image = loader_.cached(thumbnailKey(*size, path)); !image.isNull()) {
            return image;
        }
    }
    return {};
}

void ThumbnailService::prefetch(const QStringList& paths, int pixelSize) {
    const int size = bucket(pixelSize);
    for (const QString& path : paths) {
        const QString key = thumbnailKey(size, path);
        // A key already in memory or already being loaded is not queued a second time.
        if (!loader_.cached(key).isNull() || loader_.inFlight(key)) {
            continue;
        }
        auto priority = AsyncLimiter::handle(AsyncLimiter::Priority::low);
        // Registered before the work is queued, so a `thumbnail` call made meanwhile can find the
        // handle and raise it.
        prefetches_->withLock([&](auto& running) { running.insert(key, priority); });
        auto work = [work = decodeWork(path, size, priority), prefetches = prefetches_, key,
                     priority] {
            return work().then(QtFuture::Launch::Sync, [prefetches, key, priority](QImage image) {
                prefetches->withLock([&](auto& running) {
                    // Removes the entry only if it is still this prefetch's handle, since a later
                    // prefetch of the same key may have replaced it.
                    if (running.value(key) == priority) {
                        running.remove(key);
                    }
                });
                return image;
            });
        };
        loader_.prefetch(key, std::move(work));
    }
}

void ThumbnailService::removeAll() { loader_.cache().removeAll(); }

ImageLoader::Work ThumbnailService::decodeWork(const QString& path, int bucket,
                                               AsyncLimiter::PriorityHandle priority) const {
    // The limiter and the disk cache are shared with the work so a decode still queued
    // for a slot outlives nothing it needs.
    return [cardReads = cardReads_, decode = decode_, disk = disk_, executor = &executor_, path,
            bucket, priority] {
        // Stamped before anything is read: a file that changes while it is decoded then
        // leaves a thumbnail that no longer matches it, never a stale one that does.
        const std::optional<FileStamp> stamp = disk ? FileStamp::of(path) : std::nullopt;
        // With no disk cache there is no stamp, so decoding always goes to the card.
        if (stamp && !CurrentTask::isCancelled()) {
            if (std::optional<QImage> stored = disk->read(path, bucket, *stamp)) {
                return QtFuture::makeReadyFuture(decode.prepareForDisplay(*stored));
            }
        }
        // The limiter bounds how many decodes read the card at once; `priority` orders the waiting
        // ones.
        auto decoded = cardReads->run(priority, [=]() -> QImage {
            // A visible request that was abandoned while it waited gives its slot back
            // without reading the card. Prefetches are never cancelled.
            if (CurrentTask::isCancelled()) {
                return {};
            }
            const std::optional<QImage> original = decode.decodeOriginal(path, bucket);
            if (!original) {
                return {};
            }
            if (stamp) {
                // The undisplayed original goes to disk at utility priority, off this path, under
                // the stamp taken before the read.
                executor->post(TaskPriority::utility, [disk, path, bucket, stamp = *stamp,
                                                       original = *original] {
                    disk->write(path, bucket, stamp, original);
                });
            }
            return decode.prepareForDisplay(*original);
        });
        // An empty result from the limiter becomes a null image, the same signal as a failed
        // decode.
        return decoded.then(QtFuture::Launch::Sync,
                            [](std::optional<QImage> image) { return image.value_or(QImage()); });
    };
}

}  // namespace sorvela
