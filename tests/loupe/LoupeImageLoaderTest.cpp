/*
 * Tests LoupeImageLoader's steps from nothing to a preview to a full decode, and which neighbours
 * it decodes ahead, with CountedServices logging every decode. The fixture writes five 1600 × 1200
 * JPEGs and hands the loader a neighbours() callback that lists them as the library would, nearest
 * first. Each test declares its CountedServices before its loader, so the loader is destroyed
 * first. Tests poll with waitUntil and then spin briefly, so late extra decodes would still show
 * in the logs. The last test calls the static displayPixelSize directly, checking when EXIF sizes
 * are trusted.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "loupe/LoupeFixtures.h"
#include "platform/TaskExecutor.h"
#include "services/MetadataService.h"
#include "support/GeneratedHeif.h"
#include "support/TestSupport.h"
#include "views/loupe/LoupeImageLoader.h"

using namespace sorvela;
using sorvela::test::spin;
using sorvela::test::waitUntil;

namespace {

class LoupeImageLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 5; ++i) {
            const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(i));
            test::writeJpeg(path, 1600, 1200);
            photos.append(PhotoItem{path, 0, {}});
        }
    }

    // The photos around `url` as the library lists them: nearer first, following first.
    QList<PhotoItem> neighbours(const QString& url, int radius) const {
        QList<PhotoItem> found;
        const auto index = std::find_if(photos.begin(), photos.end(),
                                        [&](const PhotoItem& p) { return p.url == url; }) -
                           photos.begin();
        for (int distance = 1; distance <= radius; ++distance) {
            if (index + distance < photos.size()) {
                found.append(photos[index + distance]);
            }
            if (index - distance >= 0) {
                found.append(photos[index - distance]);
            }
        }
        return found;
    }

    void TearDown() override {
        // Prefetches run on after the loader is gone; let them end before the files do.
        TaskExecutor::shared().waitForDone();
        spin(20);
    }

    // The callback captures this, so the loader must not outlive the fixture.
    std::unique_ptr<LoupeImageLoader> loaderWith(test::CountedServices& counted) {
        return std::make_unique<LoupeImageLoader>(
            counted.services(),
            [this](const QString& url, int radius) { return neighbours(url, radius); });
    }

    // Makes `names` (written by `write`) the photos the loader steps through.
    void replacePhotos(const QStringList& names, const std::function<void(const QString&)>& write) {
        // The old photos are dropped from the list, but their files stay in the folder.
        photos.clear();
        for (const QString& name : names) {
            const QString path = folder.filePath(name);
            write(path);
            photos.append(PhotoItem{path, 0, {}});
        }
    }

    QTemporaryDir folder;
    QList<PhotoItem> photos;
};

TEST_F(LoupeImageLoaderTest, QuickStepsDecodeInFullOnlyTheLastPhotoAndItsNeighbours) {
    test::CountedServices counted;
    auto loader = loaderWith(counted);
    // Steps through photo1 to photo3 30 ms apart; only the last, photo3, and its nearest
    // neighbours photo2 and photo4 may be decoded in full.
    for (int i = 0; i < 3; ++i) {
        loader->load(photos[i], std::nullopt);
        spin(30);
    }
    ASSERT_TRUE(waitUntil([&] { return loader->isFullResolution(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return counted.fullDecodes().size() >= 3; }, 15000));
    // The extra wait lets any late full decode show up before the log is compared.
    spin(200);
    QStringList decoded = counted.fullDecodes();
    decoded.sort();
    EXPECT_EQ(decoded, (QStringList{"photo2.jpg", "photo3.jpg", "photo4.jpg"}));
    EXPECT_EQ(loader->image().size(), QSize(1600, 1200));
    EXPECT_EQ(loader->key()->photo, photos[2].url);
}

TEST_F(LoupeImageLoaderTest, ShowsTheSpinnerThenThePreviewThenTheSharpPhoto) {
    test::CountedServices counted;
    auto loader = loaderWith(counted);
    QList<QSize> shown;
    // Records a size only when it differs from the last, so the list reads spinner (0 × 0),
    // preview, full.
    QObject::connect(loader.get(), &LoupeImageLoader::changed, [&] {
        if (shown.isEmpty() || shown.back() != loader->image().size()) {
            shown.append(loader->image().size());
        }
    });
    QElapsedTimer clock;
    clock.start();
    loader->load(photos[0], std::nullopt);
    EXPECT_TRUE(loader->image().isNull()) << "nothing cached: the spinner";
    EXPECT_FALSE(loader->isLoadingFullResolution());

    ASSERT_TRUE(waitUntil([&] { return loader->isFullResolution(); }, 15000));
    // The full decode starts only after the pause, so it cannot finish sooner.
    EXPECT_GE(clock.elapsed(), LoupeImageLoader::pauseBeforeFullDecodeMs);
    // The 1024 × 768 preview is the 1600 × 1200 photo scaled so its long side is 1024.
    EXPECT_EQ(shown, (QList<QSize>{QSize(0, 0), QSize(1024, 768), QSize(1600, 1200)}));
    EXPECT_FALSE(loader->isLoadingFullResolution());
    EXPECT_EQ(loader->displayPixelSize(), QSize(1600, 1200));

    // Back again: the decode is cached and the photo has no look, so it is sharp at once
    // and it is not decoded again.
    loader->load(photos[1], std::nullopt);
    loader->load(photos[0], std::nullopt);
    EXPECT_TRUE(loader->isFullResolution());
    EXPECT_FALSE(loader->isLoadingFullResolution());
    spin(250);
    EXPECT_EQ(counted.fullDecodes().count("photo1.jpg"), 1);
}

TEST_F(LoupeImageLoaderTest, StepsOntoPrefetchedPhotosKeepDecodingTheNextOnes) {
    test::CountedServices counted;
    auto loader = loaderWith(counted);
    loader->load(photos[0], std::nullopt);
    // Stepping on before the shown photo is decoded would rightly drop that decode.
    ASSERT_TRUE(waitUntil([&] { return loader->isFullResolution(); }, 15000));
    // photo2 is photo1's neighbour; both its full decode and its preview must be cached before the
    // steps begin.
    ASSERT_TRUE(waitUntil([&] { return counted.fullDecodes().contains("photo2.jpg"); }, 15000));
    ASSERT_TRUE(waitUntil(
        [&] { return !counted.previews().loader().cached(photos[1].url).isNull(); }, 15000));

    // Each photo reached was decoded as the neighbour of the one before: it is sharp at
    // once, and it has the photo after it decoded in turn.
    for (int step = 1; step <= 3; ++step) {
        // Stepping goes up to photos[3], so photos[step + 1] stays within the five photos.
        loader->load(photos[step], std::nullopt);
        EXPECT_TRUE(loader->isFullResolution()) << "step " << step;
        const QString next = QFileInfo(photos[step + 1].url).fileName();
        ASSERT_TRUE(waitUntil([&] { return counted.fullDecodes().contains(next); }, 15000))
            << next.toStdString() << " was never prefetched";
        ASSERT_TRUE(waitUntil(
            [&] { return !counted.previews().loader().cached(photos[step + 1].url).isNull(); },
            15000));
    }
    // Prefetching the next photo must not repeat any earlier decode.
    for (const QString& name : counted.fullDecodes()) {
        EXPECT_EQ(counted.fullDecodes().count(name), 1) << name.toStdString() << " decoded twice";
    }
}

TEST_F(LoupeImageLoaderTest, TheShownPhotoIsDecodedBeforeAnyNeighbour) {
    test::CountedServices counted;
    auto loader = loaderWith(counted);
    loader->load(photos[2], std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return loader->isFullResolution(); }, 15000));
    // Six decodes: the shown photo's thumbnail and full decode, then one for each of the four
    // others.
    ASSERT_TRUE(waitUntil([&] { return counted.decodes().size() >= 6; }, 15000));
    spin(200);
    QStringList decodes = counted.decodes();
    // photo3 gets its 1024 thumbnail, then its full decode, before any neighbour starts.
    EXPECT_EQ(decodes.mid(0, 2), (QStringList{"photo3.jpg@1024", "photo3.jpg"}));
    // The nearest neighbours are decoded in full, and only so; the farther ones get
    // their thumbnails.
    decodes = decodes.mid(2);
    decodes.sort();
    EXPECT_EQ(decodes,
              (QStringList{"photo1.jpg@1024", "photo2.jpg", "photo4.jpg", "photo5.jpg@1024"}));
}

TEST_F(LoupeImageLoaderTest, APhotoWhosePreviewCostsAFullDecodeIsDecodedOnce) {
    // Grids of HEVC tiles, as cameras write them, storing no preview: a thumbnail of
    // theirs is made by decoding them in full.
    const QByteArray grid = test::heifGrid(test::hevcTile(256), 5, test::Tiles::ownData, false);
    // The grid file is written from generated bytes; an empty result means generation failed.
    ASSERT_FALSE(grid.isEmpty());
    replacePhotos({"a.heic", "b.heic", "c.heic"},
                  [&](const QString& path) { test::writeFile(path, grid); });
    test::CountedServices counted;
    auto loader = loaderWith(counted);
    QList<QSize> shown;
    QObject::connect(loader.get(), &LoupeImageLoader::changed, [&] {
        if (shown.isEmpty() || shown.back() != loader->image().size()) {
            shown.append(loader->image().size());
        }
    });
    loader->load(photos[1], std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return loader->isFullResolution(); }, 15000));
    // No preview step appears between the spinner and the full image, since a preview would have
    // cost a second full decode.
    EXPECT_EQ(shown, (QList<QSize>{QSize(0, 0), QSize(1280, 1280)}));
    // The shown photo's full decode is the first decode of all, with no thumbnail decode before
    // it.
    EXPECT_EQ(counted.decodes().value(0), "b.heic");

    // Each decode, the neighbours' after it, leaves the photo's preview.
    for (const PhotoItem& photo : photos) {
        ASSERT_TRUE(waitUntil(
            [&] { return !counted.thumbnails().cachedThumbnail(photo.url, 1024).isNull(); }, 15000))
            << photo.url.toStdString() << " has no preview";
        // Each photo's 1024 preview comes from its full decode rather than a thumbnail decode.
        EXPECT_EQ(counted.thumbnails().cachedThumbnail(photo.url, 1024).size(), QSize(1024, 1024));
    }
    spin(200);
    QStringList decoded = counted.fullDecodes();
    decoded.sort();
    EXPECT_EQ(decoded, (QStringList{"a.heic", "b.heic", "c.heic"}));
    // No thumbnail decode runs for these files at all.
    EXPECT_EQ(counted.thumbnailDecodes(), QStringList());
}

TEST_F(LoupeImageLoaderTest, PhotosStoringALargeEnoughPreviewKeepThePreviewStep) {
    QString raw;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_d30_full.crw", raw);
    const QByteArray heif = test::heifWithThumbnail(1536, 1024);
    ASSERT_FALSE(heif.isEmpty());
    const std::map<QString, std::function<void(const QString&)>> writers{
        {"photo.jpg", [](const QString& path) { test::writeJpeg(path, 1600, 1200); }},
        {"photo.crw", [&](const QString& path) { ASSERT_TRUE(QFile::copy(raw, path)); }},
        {"photo.heic", [&](const QString& path) { test::writeFile(path, heif); }},
    };
    // counted and loader are remade each pass, so each file's log starts empty; SCOPED_TRACE names
    // the file in any failure.
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name.toStdString());
        replacePhotos({name}, write);
        test::CountedServices counted;
        auto loader = loaderWith(counted);
        loader->load(photos[0], std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return loader->isFullResolution(); }, 15000));
        // Each of the three formats stores a preview large enough to be used, so each gets exactly
        // one thumbnail decode and then one full decode.
        EXPECT_EQ(counted.decodes(), (QStringList{name + "@1024", name}));
    }
}

TEST_F(LoupeImageLoaderTest, AnEmptyFileIsUnreadableAndVideosAndNoPhotoClearTheImage) {
    test::CountedServices counted;
    auto loader = loaderWith(counted);
    const QString broken = folder.filePath("broken.jpg");
    // A zero-byte file named .jpg cannot be decoded and must end in the unreadable state.
    test::writeFile(broken, {});
    loader->load(PhotoItem{broken, 0, {}}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return loader->isUnreadable(); }, 15000));
    EXPECT_TRUE(loader->image().isNull());

    loader->load(photos[0], std::nullopt);
    // A new load clears the unreadable flag at once, before any decode.
    EXPECT_FALSE(loader->isUnreadable());
    ASSERT_TRUE(waitUntil([&] { return !loader->image().isNull(); }, 15000));
    // clip.mov is never written; the image and EXIF are cleared synchronously.
    loader->load(PhotoItem{folder.filePath("clip.mov"), 0, {}}, std::nullopt);
    EXPECT_TRUE(loader->image().isNull());
    EXPECT_FALSE(loader->exif());
    // Loading nothing clears both the image and the unreadable flag.
    loader->load(std::nullopt, std::nullopt);
    EXPECT_TRUE(loader->image().isNull());
    EXPECT_FALSE(loader->isUnreadable());
}

TEST_F(LoupeImageLoaderTest, AFailedFullDecodeAfterAPreviewEndsTheLoadingState) {
    // true makes every full decode return nothing while thumbnails still decode.
    test::CountedServices counted(true);
    auto loader = loaderWith(counted);
    loader->load(photos[0], std::nullopt);
    // The loader ends in isFullResolutionUnavailable rather than in isUnreadable.
    ASSERT_TRUE(waitUntil([&] { return loader->isFullResolutionUnavailable(); }, 15000));
    EXPECT_FALSE(loader->image().isNull()) << "the preview stays";
    EXPECT_FALSE(loader->isFullResolution());
    EXPECT_FALSE(loader->isLoadingFullResolution());
    EXPECT_FALSE(loader->isUnreadable());
}

TEST_F(LoupeImageLoaderTest, APortraitPreviewAsLongAsTheThumbnailIsNotMadeAgain) {
    const QString portrait = folder.filePath("portrait.jpg");
    test::writeJpeg(portrait, 1366, 2048);
    test::CountedServices counted;
    // The thumbnail is cached before the loader exists: 1366 × 2048 scaled to a long side of 1024
    // gives 683 × 1024.
    auto cached = counted.thumbnails().thumbnail(portrait, 1024);
    cached.waitForFinished();
    ASSERT_EQ(cached.result().size(), QSize(683, 1024));

    auto loader = loaderWith(counted);
    int changes = 0;
    QObject::connect(loader.get(), &LoupeImageLoader::changed, [&] { ++changes; });
    loader->load(PhotoItem{portrait, 0, {}}, std::nullopt);
    // The cached preview is shown synchronously inside load().
    ASSERT_EQ(loader->image().size(), QSize(683, 1024));
    ASSERT_TRUE(waitUntil([&] { return loader->isFullResolution(); }, 15000));
    // Three signals: the cached preview, the metadata and the sharp photo, with no second preview
    // made for a portrait as long as the thumbnail.
    EXPECT_EQ(changes, 3) << "the cached preview, the metadata, the sharp photo; no second preview";
}

TEST(LoupeDisplayPixelSize, TrustsTheExifSizeOnlyWhenItFitsThePreview) {
    ExifInfo exif;
    exif.pixelWidth = 6000;
    exif.pixelHeight = 4000;
    // Orientation 6 is a quarter turn, so a 6000 × 4000 EXIF size is shown as 4000 × 6000.
    exif.orientation = 6;
    struct Case {
        const char* name;
        QSize image;
        std::optional<qint64> width;
        std::optional<qint64> height;
        bool isFull;
        QSize expected;
    };
    // The EXIF size is used only when both sides are positive and, after the turn, have the
    // image's shape: 683 × 1024 matches 4000 × 6000, a 1024 × 1024 square does not; otherwise the
    // image's own size is returned.
    const Case cases[] = {
        {"quarter turn swaps the sides", {683, 1024}, 6000, 4000, false, {4000, 6000}},
        {"full resolution counts itself", {4000, 6000}, 6000, 4000, true, {4000, 6000}},
        {"another shape is not the photo's", {1024, 1024}, 6000, 4000, false, {1024, 1024}},
        {"zero is no size", {683, 1024}, 0, 4000, false, {683, 1024}},
        {"negative is no size", {683, 1024}, -6000, -4000, false, {683, 1024}},
        {"missing height", {683, 1024}, 6000, std::nullopt, false, {683, 1024}},
    };
    for (const Case& c : cases) {
        exif.pixelWidth = c.width;
        exif.pixelHeight = c.height;
        EXPECT_EQ(LoupeImageLoader::displayPixelSize(c.image, exif, c.isFull), c.expected)
            << c.name;
    }
    // With no EXIF at all the image's own size is returned.
    EXPECT_EQ(LoupeImageLoader::displayPixelSize({800, 600}, std::nullopt, false), QSize(800, 600));
}

}  // namespace
