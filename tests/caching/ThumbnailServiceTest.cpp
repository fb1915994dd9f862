/*
 * Tests ThumbnailService: the mapping of wanted sizes to 256, 512 and 1024 buckets, cache keys,
 * and look-ups that take the smallest cached bucket not below the wanted one. It also covers real
 * decodes of generated JPEGs, quick thumbnails from a photo's stored EXIF thumbnail, and a disk
 * cache reused across service instances. WatchedDecodes wraps the real decode to record start
 * order, concurrency and a probe value, and holds the first decodes at a semaphore. With it the
 * tests check that card reads run two at a time through cardReads(), that visible requests
 * overtake queued prefetches, that abandoned waiting requests read nothing, and that decodes
 * outlasting the hold limit hand their slots on.
 */
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <semaphore>
#include <set>
#include <vector>

#include "caching/GeneratedPhotos.h"
#include "platform/FreedesktopThumbnailCache.h"
#include "services/ThumbnailService.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

QImage solid(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

QImage resultOf(QFuture<QImage> future) {
    future.waitForFinished();
    return future.result();
}

// Every size up to 256, including 0 and negatives, maps to 256; 257 to 512 map to 512; anything
// larger maps to 1024, the largest bucket.
TEST(ThumbnailService, WantedSizesMapToBuckets) {
    const struct {
        int wanted;
        int bucket;
    } cases[] = {{100, 256}, {256, 256}, {257, 512}, {512, 512}, {513, 1024},
                 {4000, 1024}, {0, 256}, {-3, 256}, {1, 256}, {1024, 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(ThumbnailService::bucket(c.wanted), c.bucket) << c.wanted;
    }
}

// The path follows the bar unchanged: spaces and a literal %20 are neither escaped nor decoded.
TEST(ThumbnailService, KeysAreTheBucketOrExifABarAndThePlainPath) {
    const QString path = "/Volumes/CARD/DCIM/100 CANON/IMG_0001 %20.CR3";
    EXPECT_EQ(ThumbnailService::thumbnailKey(256, path),
              "256|/Volumes/CARD/DCIM/100 CANON/IMG_0001 %20.CR3");
    EXPECT_EQ(ThumbnailService::thumbnailKey(1024, "/a.jpg"), "1024|/a.jpg");
    EXPECT_EQ(ThumbnailService::quickKey("/a.jpg"), "exif|/a.jpg");
}

TEST(ThumbnailService, CachedLookUpsNeverReturnASmallerBucket) {
    const QString path = "/photos/a.jpg";
    const struct {
        std::vector<int> cached;
        int wanted;
        int expectedWidth;  // 0: none
    } cases[] = {
        {{1024}, 200, 1024},
        {{256}, 600, 0},
        {{256, 1024}, 300, 1024},  // 512 missing: the next larger one
        {{256, 512}, 100, 256},
        {{512}, 512, 512},
        {{}, 100, 0},
    };
    // A fresh service per case keeps earlier entries out. Images are size × size/2, so the
    // returned width names the bucket that answered. In the {256, 1024} case, wanted 300 means
    // bucket 512, which is missing, so 1024 answers and the smaller 256 is passed over.
    for (const auto& c : cases) {
        ThumbnailService service;
        for (int size : c.cached) {
            service.loader().cache().setImage(ThumbnailService::thumbnailKey(size, path),
                                              solid(size, size / 2));
        }
        EXPECT_EQ(service.cachedThumbnail(path, c.wanted).width(), c.expectedWidth)
            << "wanted " << c.wanted;
    }
}

TEST(ThumbnailService, LargestCachedThumbnailIgnoresQuickThumbnailsAndRemoveAllEmptiesAll) {
    const QString path = "/photos/a.jpg";
    ThumbnailService service;
    ImageCache& cache = service.loader().cache();
    cache.setImage(ThumbnailService::quickKey(path), solid(160, 106));
    // A quick thumbnail lives under the exif key and is not a bucket, so it never counts as the
    // largest thumbnail.
    EXPECT_TRUE(service.largestCachedThumbnail(path).isNull());
    EXPECT_EQ(service.cachedQuickThumbnail(path).width(), 160);

    cache.setImage(ThumbnailService::thumbnailKey(256, path), solid(256, 170));
    cache.setImage(ThumbnailService::thumbnailKey(512, path), solid(512, 341));
    EXPECT_EQ(service.largestCachedThumbnail(path).width(), 512);

    service.removeAll();
    EXPECT_TRUE(service.largestCachedThumbnail(path).isNull());
    EXPECT_TRUE(service.cachedThumbnail(path, 100).isNull());
    EXPECT_TRUE(service.cachedQuickThumbnail(path).isNull());
}

TEST(ThumbnailService, DecodesADisplayReadyThumbnailOfTheBucketAndCachesIt) {
    QTemporaryDir folder;
    const QString path = test::writeJpegs(folder.path(), 1, 1500, 1000).front();
    ThumbnailService service;

    const QImage image = resultOf(service.thumbnail(path, 180));

    ASSERT_FALSE(image.isNull());
    // Wanted 180 is bucket 256: 1500 × 1000 scaled to a 256-pixel long edge gives 1000 × 256 /
    // 1500 ≈ 170.7 rows, expected as 171.
    EXPECT_EQ(image.size(), QSize(256, 171));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(service.loader().cached(ThumbnailService::thumbnailKey(256, path)), image);
    // 240 also falls in bucket 256 and is answered; 300 is bucket 512, which was never decoded.
    EXPECT_EQ(service.cachedThumbnail(path, 240), image);
    EXPECT_TRUE(service.cachedThumbnail(path, 300).isNull());
    // No card-read slot stays taken once the decode is done.
    EXPECT_EQ(service.cardReads().running(), 0);

    // A file that cannot be decoded gives none and caches nothing.
    const QString broken = folder.filePath("broken.jpg");
    test::writeFile(broken, "not a picture");
    EXPECT_TRUE(resultOf(service.thumbnail(broken, 256)).isNull());
    EXPECT_EQ(service.loader().cache().count(), 1);
}

TEST(ThumbnailService, QuickThumbnailComesFromTheStoredOneAndNeverFromARawFile) {
    const QString exiftool = QStandardPaths::findExecutable("exiftool");
    // Without exiftool the test is skipped rather than failed.
    if (exiftool.isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to store a thumbnail in a test JPEG";
    }
    QTemporaryDir folder;
    const QString photo = test::writeJpegs(folder.path(), 1, 600, 400).front();
    const QString stored = folder.filePath("stored.jpg");
    ASSERT_TRUE(test::pictureOf(160, 120, 3).save(stored, "JPEG", 90));
    // exiftool writes the 160 × 120 JPEG into the photo's EXIF thumbnail field in place; a
    // non-zero exit fails the test.
    ASSERT_EQ(QProcess::execute(exiftool, {"-q", "-overwrite_original",
                                           "-ThumbnailImage<=" + stored, photo}),
              0);
    const QString raw = folder.filePath("IMG_0001.CR3");
    // The copy has identical bytes, so only its CR3 name sets it apart from photo.
    ASSERT_TRUE(QFile::copy(photo, raw));
    ThumbnailService service;

    const QImage quick = resultOf(service.quickThumbnail(photo));
    ASSERT_FALSE(quick.isNull());
    // At the photo's 3:2, 160 columns give 160 × 400 / 600 ≈ 106.7 rows, expected as 106.
    EXPECT_EQ(quick.size(), QSize(160, 106));  // the stored 4:3 cut to the photo's 3:2
    EXPECT_EQ(quick.format(), QImage::Format_RGB32);
    EXPECT_EQ(service.cachedQuickThumbnail(photo), quick);
    EXPECT_EQ(service.loader().cached("exif|" + photo), quick);
    EXPECT_EQ(service.cardReads().running(), 0);

    // Despite holding the same embedded thumbnail, the raw-named copy gets none, and nothing is
    // cached for it.
    EXPECT_TRUE(resultOf(service.quickThumbnail(raw)).isNull());
    EXPECT_TRUE(service.cachedQuickThumbnail(raw).isNull());
}

// Real decodes, watched: how many run at once, which files start in which order, what
// `probe` says as each starts, and a gate that holds the first ones until the test has
// queued everything it wants queued and lets them go one at a time or all together.
class WatchedDecodes {
public:
    struct Start {
        QString path;
        int probed;
    };

    // heldDecodes is how many decodes, counted by start order, wait at the gate; later ones run
    // straight through.
    explicit WatchedDecodes(int heldDecodes) : held_(heldDecodes) {}

    DecodeSteps steps() {
        DecodeSteps steps;
        // probe is called before the start is recorded, so its value describes the moment this
        // decode began. The position is taken under the lock, so each start gets a distinct index.
        steps.decodeOriginal = [this](const QString& path, std::optional<int> maxPixelSize) {
            const int probed = probe ? probe() : 0;
            int position = 0;
            {
                std::lock_guard lock(mutex_);
                position = static_cast<int>(started_.size());
                started_.push_back({path, probed});
                mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
            }
            // A semaphore rather than a latch, so the test can let held decodes go one at a time.
            if (position < held_) {
                gate_.acquire();
            }
            auto image = ImageDecoder::decodeOriginal(path, maxPixelSize);
            // This decode counts as finished only after it has produced its image.
            std::lock_guard lock(mutex_);
            --atOnce_;
            return image;
        };
        return steps;
    }

    // One permit per held decode, enough to release them all.
    void open() { gate_.release(held_); }
    void openOne() { gate_.release(); }
    std::vector<Start> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int mostAtOnce() const {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

    // Set before the first decode starts.
    std::function<int()> probe;

private:
    const int held_;
    std::counting_semaphore<> gate_{0};
    mutable std::mutex mutex_;
    std::vector<Start> started_;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
};

TEST(ThumbnailService, TenVisibleAndFiftyPrefetchesReadTwoAtATimeVisibleFirst) {
    QTemporaryDir folder;
    const QStringList paths = test::writeJpegs(folder.path(), 60, 640, 480);
    const QStringList prefetched = paths.mid(0, 50);
    const QStringList visible = paths.mid(50);
    WatchedDecodes decodes(2);
    ThumbnailService service(decodes.steps());
    // Records how many high-priority card reads were queued as each decode began.
    decodes.probe = [&] { return service.cardReads().waiting(AsyncLimiter::Priority::high); };

    // The grid's prefetch takes both slots and queues the rest; then ten cells ask.
    service.prefetch(prefetched, 256);
    // Of 50 prefetches, 2 hold the two slots at the gate and 48 wait.
    ASSERT_TRUE(test::waitUntil([&] {
        return service.cardReads().waiting() == 48 && decodes.started().size() == 2;
    }));
    std::vector<QFuture<QImage>> cells;
    for (const QString& path : visible) {
        cells.push_back(service.thumbnail(path, 256));
    }
    // The ten visible requests join the queue, 48 + 10 = 58, before anything is released.
    ASSERT_TRUE(test::waitUntil([&] { return service.cardReads().waiting() == 58; }));
    decodes.open();

    for (auto& cell : cells) {
        EXPECT_FALSE(resultOf(cell).isNull());
    }
    ASSERT_TRUE(test::waitUntil([&] { return service.loader().inFlightCount() == 0; }, 30000));

    // Never more than two card reads ran at once.
    EXPECT_LE(decodes.mostAtOnce(), 2);
    // Every slot freed while a visible thumbnail waited went to a visible thumbnail: no
    // prefetch after the first two began to read while one was still queued.
    const std::vector<WatchedDecodes::Start> started = decodes.started();
    ASSERT_EQ(started.size(), 60u);
    const std::set<QString> visibleSet(visible.begin(), visible.end());
    // The first slot freed after the gate opened must have gone to a visible photo.
    EXPECT_EQ(visibleSet.count(started[2].path), 1u);
    for (size_t i = 2; i < started.size(); ++i) {
        if (visibleSet.count(started[i].path) == 0) {
            EXPECT_EQ(started[i].probed, 0) << "prefetch decode " << i << " overtook";
        }
    }
    EXPECT_EQ(service.loader().cache().count(), 60);
    EXPECT_EQ(service.cardReads().running(), 0);

    // All cached now: a second prefetch costs nothing.
    service.prefetch(prefetched, 200);
    EXPECT_EQ(service.loader().inFlightCount(), 0);
}

// The loupe shows a photo whose neighbour prefetch is queued: the shown photo joins that
// prefetch, which then goes ahead of the other prefetches.
TEST(ThumbnailService, AShownPhotoJoiningAPrefetchRaisesIt) {
    QTemporaryDir folder;
    const QStringList paths = test::writeJpegs(folder.path(), 8, 320, 240);
    WatchedDecodes decodes(2);
    ThumbnailService service(decodes.steps());
    // Eight 1024 prefetches: two start and wait at the gate, and six queue for a slot.
    service.prefetch(paths, 1024);
    ASSERT_TRUE(test::waitUntil([&] {
        return service.cardReads().waiting() == 6 && decodes.started().size() == 2;
    }));
    // A photo whose prefetch waits for a slot (the pool decides which two went first).
    QString shown;
    // Keeps the last path whose decode has not started; any of the six would do.
    for (const QString& path : paths) {
        const auto started = decodes.started();
        if (std::none_of(started.begin(), started.end(),
                         [&](const auto& start) { return start.path == path; })) {
            shown = path;
        }
    }
    auto joined = service.thumbnail(shown, 1024);
    // Joining makes that queued prefetch the one high-priority waiter.
    EXPECT_EQ(service.cardReads().waiting(AsyncLimiter::Priority::high), 1);

    // One slot comes free while the other stays held: it must go to the shown photo.
    decodes.openOne();
    ASSERT_TRUE(test::waitUntil([&] { return decodes.started().size() >= 3; }));
    EXPECT_EQ(decodes.started()[2].path, shown);
    // Releases the other held decode. Every later start has position 2 or more and is not held, so
    // all eight finish.
    decodes.openOne();
    EXPECT_FALSE(resultOf(joined).isNull());
    ASSERT_TRUE(test::waitUntil([&] { return service.loader().inFlightCount() == 0; }, 30000));
    EXPECT_EQ(decodes.started().size(), 8u);
}

TEST(ThumbnailService, AVisibleRequestAbandonedWhileWaitingForASlotReadsNothing) {
    QTemporaryDir folder;
    const QStringList paths = test::writeJpegs(folder.path(), 4, 320, 240);
    WatchedDecodes decodes(2);
    ThumbnailService service(decodes.steps());
    // Two visible requests take both slots and are held at the gate.
    std::vector<QFuture<QImage>> holding{service.thumbnail(paths[0], 256),
                                         service.thumbnail(paths[1], 256)};
    ASSERT_TRUE(test::waitUntil([&] { return decodes.started().size() == 2; }));

    std::stop_source scrolledAway;
    QFuture<QImage> abandoned = service.thumbnail(paths[2], 256, scrolledAway.get_token());
    service.prefetch({paths[3]}, 256);
    // The abandoned request and the prefetch are both queued for a slot.
    ASSERT_TRUE(test::waitUntil([&] { return service.cardReads().waiting() == 2; }));
    scrolledAway.request_stop();
    // Stopping the waiting request takes it out of the queue before it reads, leaving only the
    // prefetch.
    ASSERT_TRUE(test::waitUntil([&] { return service.cardReads().waiting() == 1; }));
    decodes.open();

    // The abandoned caller gets a null image, and its path never appears among the decode starts.
    EXPECT_TRUE(resultOf(abandoned).isNull());
    ASSERT_TRUE(test::waitUntil([&] { return service.loader().inFlightCount() == 0; }));
    for (const auto& start : decodes.started()) {
        EXPECT_NE(start.path, paths[2]);
    }
    EXPECT_TRUE(service.cachedThumbnail(paths[2], 256).isNull());
    EXPECT_FALSE(service.cachedThumbnail(paths[3], 256).isNull());
    EXPECT_EQ(service.cardReads().running(), 0);
}

// Two decodes held past the card-read hold limit hand their slots on, so the photos
// after them are read meanwhile; when they end, their thumbnails still reach the callers
// and the cache.
TEST(ThumbnailService, DecodesOutlastingTheHoldLimitGiveTheirSlotsOnAndKeepTheirThumbnails) {
    QTemporaryDir folder;
    const QStringList paths = test::writeJpegs(folder.path(), 4, 640, 480);
    WatchedDecodes decodes(2);
    // Arguments: the watched steps, the shared executor, no disk cache and a 200 ms hold limit.
    ThumbnailService service(decodes.steps(), TaskExecutor::shared(), nullptr,
                             std::chrono::milliseconds(200));
    std::vector<QFuture<QImage>> slow{service.thumbnail(paths[0], 256),
                                      service.thumbnail(paths[1], 256)};
    ASSERT_TRUE(test::waitUntil([&] { return decodes.started().size() == 2; }));

    // Both slots are held at the gate, so these two photos can only be read because the held
    // decodes gave their slots on after 200 ms.
    for (const QString& path : paths.mid(2)) {
        EXPECT_FALSE(resultOf(service.thumbnail(path, 256)).isNull());
    }
    // The held decodes are still unfinished after the others are done.
    EXPECT_FALSE(slow[0].isFinished());
    EXPECT_FALSE(slow[1].isFinished());
    decodes.open();

    // Once released, their thumbnails still reach their callers and the cache.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(resultOf(slow[i]).isNull()) << i;
        EXPECT_FALSE(service.cachedThumbnail(paths[i], 256).isNull()) << i;
    }
    EXPECT_EQ(service.cardReads().running(), 0);
}

TEST(ThumbnailService, ALaterRunReadsTheDiskCacheUntilTheFileChanges) {
    QTemporaryDir folder;
    const QString path = test::writeJpegs(folder.path(), 1, 1500, 1000).front();
    // The disk cache lives inside the temporary folder; stored is the file it uses for this
    // photo's 256 thumbnail.
    auto disk = std::make_shared<FreedesktopThumbnailCache>(folder.filePath("thumbnails"));
    const QString stored = disk->fileOf(path, 256);
    // One run of the app: a service of its own over the same disk cache. Returns how
    // many decodes it ran for the thumbnail.
    auto run = [&](QImage* image) {
        // No decode is held, so the number of starts is all the run needs to report.
        WatchedDecodes decodes(0);
        ThumbnailService service(decodes.steps(), TaskExecutor::shared(), disk);
        *image = resultOf(service.thumbnail(path, 180));
        return int(decodes.started().size());
    };

    QImage first;
    EXPECT_EQ(run(&first), 1);
    // The disk file may appear after the result arrives, so the test waits for it before the
    // second run.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(stored); }));
    QImage second;
    EXPECT_EQ(run(&second), 0) << "the stored thumbnail is read, not the photo decoded";
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(second.format(), QImage::Format_RGB32);

    const QDateTime modified = QFileInfo(path).lastModified();
    auto setModified = [&](const QDateTime& time) {
        // QFile::setFileTime needs an open file, so the file is opened read-only just to change
        // its time.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) &&
               file.setFileTime(time, QFile::FileModificationTime);
    };
    const struct {
        const char* change;
        std::function<void()> apply;
        QSize expected;
    } changes[] = {
        {"touched a second later",
         [&] { ASSERT_TRUE(setModified(modified.addSecs(1))); },
         first.size()},
        {"rewritten within the same second, another size",
         [&] {
             // The time is the same one stored after the touch, but the picture is now 1500 ×
             // 1200, so only another part of the stamp can reveal the change. Its 256 thumbnail is
             // 1200 × 256 / 1500 = 204.8 rows, expected as 205.
             QFile::remove(path);
             ASSERT_TRUE(test::pictureOf(1500, 1200, 9).save(path, "JPEG", 90));
             ASSERT_TRUE(setModified(modified.addSecs(1)));
         },
         QSize(256, 205)},
    };
    for (const auto& change : changes) {
        // Each change is applied after the previous change's fresh thumbnail is on disk, so it is
        // compared with that one and not with the first.
        change.apply();
        QImage decoded;
        EXPECT_EQ(run(&decoded), 1) << change.change;
        EXPECT_EQ(decoded.size(), change.expected) << change.change;
        // The new thumbnail replaces the stale one before the next change.
        ASSERT_TRUE(test::waitUntil([&] {
            // Waits until the disk cache holds an entry that matches the file's current stamp.
            return disk->read(path, 256, *FileStamp::of(path)).has_value();
        }));
    }
}

}  // namespace
}  // namespace sorvela
