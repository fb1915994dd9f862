#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <memory>
#include <stop_token>

#include "platform/CurrentTask.h"
#include "platform/Locked.h"
#include "platform/TaskExecutor.h"
#include "platform/ThumbnailDiskCache.h"
#include "services/DecodeSteps.h"
#include "utilities/AsyncLimiter.h"
#include "utilities/ImageLoader.h"

namespace sorvela {

// Display-ready thumbnails of photos in three sizes from one shared cache: each size of
// each file is decoded at most once at a time, and never more than two files are read
// from the source at once, with thumbnails a view waits for served before prefetches.
// Also the quick thumbnail stored inside JPEG and HEIF files, which needs no card-read
// slot. Every operation may be called from any thread; look-ups never wait.
//
// With a disk cache, a thumbnail stored there for the file as it is now is read instead
// of decoded (no card-read slot: it reads one small file and a stat of the original),
// and every decoded thumbnail is stored there afterwards at utility priority. The shared
// service uses the desktop's thumbnail cache; other instances have none unless given one.
class ThumbnailService {
public:
    // The long sides thumbnails are made at, smallest first.
    static constexpr std::array<int, 3> sizeBuckets{256, 512, 1024};
    static constexpr int cardReadSlots = 2;
    // How long one decode may keep a card-read slot. A library that never returns from a
    // damaged file then costs its thread, not a slot every later thumbnail needs; a
    // decode that is only slow (a large file on a slow card) still delivers its
    // thumbnail when it ends, having read outside the limit from then on.
    static constexpr std::chrono::milliseconds cardReadHoldLimit{30'000};

    static ThumbnailService& shared();

    explicit ThumbnailService(DecodeSteps decode = {},
                              TaskExecutor& executor = TaskExecutor::shared(),
                              std::shared_ptr<ThumbnailDiskCache> disk = nullptr,
                              std::chrono::milliseconds holdLimit = cardReadHoldLimit);
    ThumbnailService(const ThumbnailService&) = delete;
    ThumbnailService& operator=(const ThumbnailService&) = delete;

    // The smallest bucket at least `pixelSize` long; 1024 above that, 256 for sizes of
    // zero or less.
    static int bucket(int pixelSize);
    // "512|/Volumes/CARD/DCIM/100/IMG_0001.CR3": the bucket, a bar, the file's path.
    static QString thumbnailKey(int bucket, const QString& path);
    // "exif|" and the file's path.
    static QString quickKey(const QString& path);

    // The thumbnail of `path` in the bucket of `pixelSize`. A caller whose token stops
    // leaves the request; the decode is dropped when no one else waits for it. Runs at
    // `priority`, by default the caller's own (user-initiated off the pool). Joining a
    // running prefetch of the same thumbnail raises it to a visible request's place in
    // the card-read queue.
    QFuture<QImage> thumbnail(const QString& path, int pixelSize,
                              std::stop_token token = CurrentTask::token(),
                              std::optional<TaskPriority> priority = std::nullopt);

    // The thumbnail stored in a JPEG or HEIF file, cut to the photo's shape (at most 512
    // pixels); a null image for RAW files and files without one.
    QFuture<QImage> quickThumbnail(const QString& path,
                                   std::stop_token token = CurrentTask::token(),
                                   std::optional<TaskPriority> priority = std::nullopt);

    // The cached thumbnail of the bucket of `pixelSize` or of a larger one; never a
    // smaller one, which would show blurred.
    QImage cachedThumbnail(const QString& path, int pixelSize) const;
    QImage cachedQuickThumbnail(const QString& path) const;
    // The cached thumbnail of the largest bucket that has one; quick ones do not count.
    QImage largestCachedThumbnail(const QString& path) const;

    // Starts, behind every waiting visible thumbnail, the thumbnails of `paths` that are
    // neither cached nor being decoded. Returns at once; nothing cancels them.
    void prefetch(const QStringList& paths, int pixelSize);

    // Empties the cache, quick thumbnails included. Decodes in flight run on, but their
    // results are not cached: they may have been drawn for a display that changed.
    void removeAll();

    ImageLoader& loader() { return loader_; }
    const AsyncLimiter& cardReads() const { return *cardReads_; }

private:
    // The priority a request runs at: the given one, else the calling task's.
    static TaskPriority callersPriority(std::optional<TaskPriority> priority);
    ImageLoader::Work decodeWork(const QString& path, int bucket,
                                 AsyncLimiter::PriorityHandle priority) const;

    DecodeSteps decode_;
    TaskExecutor& executor_;
    std::shared_ptr<ThumbnailDiskCache> disk_;
    ImageLoader loader_;
    std::shared_ptr<AsyncLimiter> cardReads_;
    // The card-read priorities of running prefetches, by thumbnail key, so that a
    // visible request joining one can raise it.
    std::shared_ptr<Locked<QHash<QString, AsyncLimiter::PriorityHandle>>> prefetches_;
};

}  // namespace sorvela
