/*
 * Tests for ThumbnailCellStore over a ThumbnailService whose full decodes go through
 * GatedDecoding, which counts them and can hold them until the gate opens. With the gate closed, a
 * test sees what the store shows before a decode ends. The tests cover an embedded thumbnail
 * showing before the decoded one, a corrupt file ending unreadable while a video loads nothing,
 * size buckets deciding when a load restarts, and leaving the screen cancelling a load. They also
 * cover cached images filling the first frame and scaled pixmaps being reused.
 */
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "services/MetadataService.h"
#include "services/ThumbnailService.h"
#include "support/TestSupport.h"
#include "views/grid/ThumbnailCell.h"
#include "views/grid/ThumbnailCellStore.h"

namespace sorvela {
namespace {

QImage flat(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void writeJpeg(const QString& path, const QImage& image) {
    QImageWriter writer(path, "jpeg");
    ASSERT_TRUE(writer.write(image)) << path.toStdString();
}

// Judges only the centre pixel; each channel within 40 of the wanted colour counts as a match.
bool isMostly(const QImage& image, Qt::GlobalColor color) {
    if (image.isNull()) {
        return false;
    }
    const QColor pixel = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor want(color);
    return qAbs(pixel.red() - want.red()) < 40 && qAbs(pixel.green() - want.green()) < 40 &&
           qAbs(pixel.blue() - want.blue()) < 40;
}

// Decode steps whose full decodes can be held back, counted, and watched for overlap.
struct GatedDecoding {
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = true;
    std::atomic<int> decodes{0};

    DecodeSteps steps() {
        DecodeSteps steps;
        steps.decodeOriginal = [this](const QString& path, std::optional<int> size) {
            // Counted before waiting, so a decode held at the closed gate already shows in
            // `decodes`.
            ++decodes;
            std::unique_lock lock(mutex);
            // The predicate keeps a spurious wakeup from letting a decode through while the gate
            // is closed.
            opened.wait(lock, [this] { return isOpen; });
            lock.unlock();
            return ImageDecoder::decodeOriginal(path, size);
        };
        return steps;
    }
    void close() {
        std::lock_guard lock(mutex);
        isOpen = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex);
            isOpen = true;
        }
        // Wakes every decode held back; each then rechecks isOpen under the lock.
        opened.notify_all();
    }
};

class ThumbnailCellStoreTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Opens the gate first; otherwise waitForDone would wait for ever on decodes held at a
        // closed gate.
        gate.open();
        TaskExecutor::shared().waitForDone();
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    GatedDecoding gate;
};

TEST_F(ThumbnailCellStoreTest, EmbeddedThumbnailShowsFirstThenTheBucketOne) {
    const QString exiftool = QStandardPaths::findExecutable("exiftool");
    if (exiftool.isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to embed a thumbnail";
    }
    const QString path = folder.filePath("IMG_0001.JPG");
    writeJpeg(path, flat(1200, 800, Qt::blue));
    writeJpeg(folder.filePath("thumb.jpg"), flat(160, 120, Qt::red));
    // Embeds the 160 × 120 red image as the thumbnail of the 1200 × 800 blue photo; the process
    // must exit with 0.
    ASSERT_EQ(
        QProcess::execute(exiftool, {"-q", "-overwrite_original",
                                     "-ThumbnailImage<=" + folder.filePath("thumb.jpg"), path}),
        0);

    // With the gate closed, only the embedded thumbnail can reach the store.
    gate.close();  // the bucket decode waits
    ThumbnailService service(gate.steps());
    ThumbnailCellStore store(service);
    store.setOnScreen({path}, 376);
    ASSERT_TRUE(test::waitUntil([&] { return !store.state(path, 376).image.isNull(); }));
    EXPECT_TRUE(isMostly(store.state(path, 376).image, Qt::red)) << "the quick thumbnail first";

    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return isMostly(store.state(path, 376).image, Qt::blue); }))
        << "then the decoded one replaces it";
    // A 376-point tile falls in the 512 bucket, so the 1200 × 800 photo is decoded with a long
    // side of 512.
    EXPECT_EQ(store.state(path, 376).image.width(), 512);
    EXPECT_FALSE(store.state(path, 376).isUnreadable);
}

TEST_F(ThumbnailCellStoreTest, ACorruptFileEndsUnreadableAndAVideoLoadsNothing) {
    const QString bad = folder.filePath("BAD.JPG");
    const QString movie = folder.filePath("CLIP.MOV");
    test::writeFile(bad, QByteArray::fromHex("FFD8FFE0") + "not really a jpeg");
    test::writeFile(movie, QByteArray(4096, 'm'));

    ThumbnailService service(gate.steps());
    ThumbnailCellStore store(service);
    store.setOnScreen({bad, movie}, 200);
    // The failed decode is what marks the file unreadable.
    ASSERT_TRUE(test::waitUntil([&] { return store.state(bad, 200).isUnreadable; }));

    ThumbnailCell cell;
    cell.url = bad;
    cell.isUnreadable = store.state(bad, 200).isUnreadable;
    EXPECT_EQ(cell.unreadableToolTip(),
              "Can't read BAD.JPG. The file may be damaged or in an unsupported format.");
    EXPECT_EQ(cell.accessibleValue(), "Can't read this file");

    // The movie never reaches a full decode, and no quick-thumbnail load for it is in flight.
    EXPECT_EQ(gate.decodes, 1) << "only the JPEG was decoded";
    EXPECT_FALSE(service.loader().inFlight(ThumbnailService::quickKey(movie)));
    const auto video = store.state(movie, 200);
    EXPECT_TRUE(video.image.isNull());
    EXPECT_FALSE(video.isUnreadable);
    EXPECT_FALSE(video.exif);
}

TEST_F(ThumbnailCellStoreTest, OnlyANewBucketRestartsALoadAndLeavingTheScreenCancelsIt) {
    const QString path = folder.filePath("IMG_0002.JPG");
    writeJpeg(path, flat(1600, 1200, Qt::green));
    gate.close();
    ThumbnailService service(gate.steps());
    ThumbnailCellStore store(service);

    store.setOnScreen({path}, 200);
    // The first request, at 200, starts a decode that now waits at the gate.
    ASSERT_TRUE(test::waitUntil([&] { return gate.decodes == 1; }));
    store.setOnScreen({path}, 250);  // a larger tile, same 256 bucket
    store.setOnScreen({path}, 256);
    QCoreApplication::processEvents();
    const QString small = ThumbnailService::thumbnailKey(256, path);
    ASSERT_TRUE(service.loader().inFlight(small));
    // Sizes 250 and 256 fall in the same 256 bucket as 200, so no second waiter joins the held
    // request.
    EXPECT_EQ(service.loader().inFlight(small)->waiters, 1) << "still the first request";

    // 300 passes 256, so a load for the 512 bucket starts and the 256 one is let go.
    store.setOnScreen({path}, 300);  // the 512 bucket
    const QString large = ThumbnailService::thumbnailKey(512, path);
    ASSERT_TRUE(service.loader().inFlight(large));
    EXPECT_TRUE(test::waitUntil([&] { return !service.loader().inFlight(small); }))
        << "the old bucket's request was left";

    // An empty on-screen list cancels the load of every tile that left.
    store.setOnScreen({}, 300);  // the tile scrolled away
    EXPECT_FALSE(store.isOnScreen(path));
    EXPECT_TRUE(test::waitUntil([&] { return !service.loader().inFlight(large); }))
        << "its load was cancelled";
    gate.open();
    TaskExecutor::shared().waitForDone();
    QCoreApplication::processEvents();
    // Once the held decode runs out, the cancelled load does not mark the file unreadable.
    EXPECT_FALSE(store.state(path, 300).isUnreadable) << "a cancelled load marks nothing";
}

TEST_F(ThumbnailCellStoreTest, CachedImagesSeedTheFirstFrameAndScaleOnce) {
    const QString path = folder.filePath("IMG_0003.JPG");
    ThumbnailService service(gate.steps());
    // A 256 × 170 image placed in the cache under the 256-bucket key, so no decode is needed.
    service.loader().cache().setImage(ThumbnailService::thumbnailKey(256, path),
                                      flat(256, 170, Qt::yellow));
    ThumbnailCellStore store(service);
    store.setOnScreen({path}, 180);
    // No wait here: a cached image shows in the very first state after setOnScreen.
    EXPECT_TRUE(isMostly(store.state(path, 180).image, Qt::yellow));

    const QPixmap first = store.scaledThumbnail(path, QSize(172, 114), 1);
    // Asking twice for the same size and scale returns the same scaled pixmap, checked through its
    // cacheKey.
    const QPixmap again = store.scaledThumbnail(path, QSize(172, 114), 1);
    EXPECT_EQ(first.size(), QSize(172, 114));
    EXPECT_EQ(first.cacheKey(), again.cacheKey()) << "the same scaled pixmap, not a new one";
    // Twice the size at scale 2 is a separate pixmap.
    EXPECT_NE(store.scaledThumbnail(path, QSize(344, 228), 2).cacheKey(), first.cacheKey());
}

}  // namespace
}  // namespace sorvela
