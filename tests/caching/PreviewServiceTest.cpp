/*
 * Tests PreviewService, which decodes whole photos display-ready into a cache keyed by the bare
 * path, on top of a ThumbnailService. The tests use generated JPEGs and a HEIF grid in a temporary
 * folder. GatedDecodes holds the decode step so prefetch joining and cancellation can be observed
 * while a decode is running. The tests also check how cachedImage falls back to thumbnails, when a
 * full decode also fills the 1024 thumbnail, and the six-image bound of the full-image cache.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "caching/GeneratedPhotos.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "support/GeneratedHeif.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

QImage resultOf(QFuture<QImage> future) {
    future.waitForFinished();
    return future.result();
}

// Full decodes that wait at a gate until the test opens it, counted.
struct GatedDecodes {
    // Only decodeOriginal is replaced. The count rises before the gate, so the test sees that a
    // decode has started while it is still held. The latch opens once and stays open, releasing
    // every held decode.
    DecodeSteps steps() {
        DecodeSteps steps;
        steps.decodeOriginal = [this](const QString& path, std::optional<int> maxPixelSize) {
            ++calls;
            gate.wait();
            return ImageDecoder::decodeOriginal(path, maxPixelSize);
        };
        return steps;
    }
    // Atomic because decodes bump it on worker threads while the test polls it.
    std::atomic<int> calls{0};
    std::latch gate{1};
};

class PreviewServiceTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    ThumbnailService thumbnails;
};

TEST_F(PreviewServiceTest, DecodesTheWholePhotoDisplayReadyAndKeepsIt) {
    const QString path = test::writeJpegs(folder.path(), 1, 1200, 800).front();
    PreviewService previews(thumbnails);

    const QImage image = resultOf(previews.fullResolution(path));

    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1200, 800));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(previews.loader().cached(path), image);  // the key is the bare path
    EXPECT_EQ(previews.cachedImage(path), image);
}

TEST_F(PreviewServiceTest, CachedImageFallsBackToTheLargestThumbnail) {
    const QString path = folder.filePath("a.jpg");
    PreviewService previews(thumbnails);
    EXPECT_TRUE(previews.cachedImage(path).isNull());

    QImage thumbnail(512, 341, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    thumbnails.loader().cache().setImage(ThumbnailService::thumbnailKey(512, path), thumbnail);
    EXPECT_EQ(previews.cachedImage(path), thumbnail);

    QImage full(1500, 1000, QImage::Format_RGB32);
    full.fill(Qt::green);
    previews.loader().cache().setImage(path, full);
    EXPECT_EQ(previews.cachedImage(path), full);

    // removeAll clears only the preview cache; the thumbnail in the ThumbnailService's cache still
    // answers.
    previews.removeAll();
    EXPECT_EQ(previews.cachedImage(path), thumbnail);
}

TEST_F(PreviewServiceTest, AFullDecodeLeavesThePreviewWhereThePreviewWouldCostOne) {
    // A grid HEIF storing no preview: its 1024-pixel thumbnail would be a full decode.
    const QString heif = folder.filePath("grid.heic");
    test::writeFile(heif, test::heifGrid(test::hevcTile(256), 5, test::Tiles::ownData, false));
    const QString jpeg = test::writeJpegs(folder.path(), 1, 1500, 1000).front();
    PreviewService previews(thumbnails);

    // Five 256-pixel tiles a side give 5 × 256 = 1280 pixels square.
    ASSERT_EQ(resultOf(previews.fullResolution(heif)).size(), QSize(1280, 1280));
    ASSERT_EQ(resultOf(previews.fullResolution(jpeg)).size(), QSize(1500, 1000));
    EXPECT_TRUE(
        test::waitUntil([&] { return !thumbnails.cachedThumbnail(heif, 1024).isNull(); }, 10000));
    // The 1280-pixel square scaled to the 1024 bucket is 1024 × 1024.
    EXPECT_EQ(thumbnails.cachedThumbnail(heif, 1024).size(), QSize(1024, 1024));
    // Waiting for the shared executor to go idle ensures no background work could still store a
    // JPEG thumbnail after the check.
    TaskExecutor::shared().waitForDone();
    EXPECT_TRUE(thumbnails.cachedThumbnail(jpeg, 1024).isNull()) << "its thumbnail costs little";
}

TEST_F(PreviewServiceTest, SteppingToAPrefetchedPhotoJoinsItsDecode) {
    const QString path = test::writeJpegs(folder.path(), 1, 900, 600).front();
    GatedDecodes decodes;
    PreviewService previews(thumbnails, decodes.steps());

    previews.prefetch({path});
    ASSERT_TRUE(test::waitUntil([&] { return decodes.calls == 1; }));
    QFuture<QImage> shown = previews.fullResolution(path);
    // The held prefetch is in flight, so fullResolution joins it as a second waiter instead of
    // decoding again.
    EXPECT_EQ(previews.loader().inFlight(path)->waiters, 2);
    decodes.gate.count_down();

    EXPECT_EQ(resultOf(shown).size(), QSize(900, 600));
    EXPECT_EQ(decodes.calls, 1);
    previews.prefetch({path});  // cached now: nothing starts
    EXPECT_EQ(previews.loader().inFlightCount(), 0);
}

TEST_F(PreviewServiceTest, SteppingOnCancelsAnUnsharedDecodeAndCachesNothing) {
    const QString path = test::writeJpegs(folder.path(), 1, 900, 600).front();
    GatedDecodes decodes;
    PreviewService previews(thumbnails, decodes.steps());
    std::stop_source steppedOn;

    QFuture<QImage> left = previews.fullResolution(path, steppedOn.get_token());
    ASSERT_TRUE(test::waitUntil([&] { return decodes.calls == 1; }));
    // As the only caller, stepping on removes the request. The held decode is released only after
    // that, so its late result must not be cached.
    steppedOn.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return previews.loader().inFlightCount() == 0; }));
    decodes.gate.count_down();

    left.waitForFinished();
    EXPECT_TRUE(previews.loader().cached(path).isNull());
}

TEST_F(PreviewServiceTest, TheSeventhFullImageEvictsOne) {
    // Each 300 × 200 image costs 240,000 bytes, far below the 640 MB bound, so the count limit of
    // six is what evicts.
    const QStringList paths = test::writeJpegs(folder.path(), 7, 300, 200);
    PreviewService previews(thumbnails);
    for (const QString& path : paths) {
        ASSERT_FALSE(resultOf(previews.fullResolution(path)).isNull());
    }
    EXPECT_EQ(previews.loader().cache().count(), 6);
    int kept = 0;
    for (const QString& path : paths) {
        kept += previews.loader().cached(path).isNull() ? 0 : 1;
    }
    EXPECT_EQ(kept, 6);
}

}  // namespace
}  // namespace sorvela
