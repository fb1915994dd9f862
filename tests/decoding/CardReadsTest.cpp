// How much of a file each decode reads: quick thumbnails are small reads taken outside
// the card-read slots, so they must not read whole photos.
#include <gtest/gtest.h>

#include "decoding/GeneratedImages.h"
#include "platform/ImageProperties.h"
#include "platform/imagesource/FileBytes.h"
#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/ImageSource.h"
#include "services/MetadataService.h"
#include "support/GeneratedHeif.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace sorvela {
namespace {

// Bytes read on this thread while `work` runs.
template <class Work>
qint64 bytesReadBy(Work work) {
    const qint64 before = FileReader::bytesReadOnThisThread();
    work();
    return FileReader::bytesReadOnThisThread() - before;
}

TEST(CardReads, QuickThumbnailsReadOnlyWhatHoldsThem) {
    const struct {
        const char* file;
        qint64 limit;
    } cases[] = {
        {"jpeg/camera/samsung_s7edge_12mp_gps.jpg", 1024 * 1024},
        {"jpeg/camera/nikon_d3100_14mp.jpg", 1024 * 1024},
        {"heif/apple_iphonexr_orient6_gps.heic", 256 * 1024},
        // A camera's thumbnail item is a 1,616-pixel preview of a few hundred kilobytes.
        {"heif/sony_a7siii.hif", 512 * 1024},
        {"heif/xiaomi_m2012k11ag_gps.heic", 256 * 1024},
    };
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        std::optional<QImage> thumbnail;
        const qint64 read = bytesReadBy([&] { thumbnail = ImageDecoder::embeddedThumbnail(path); });
        EXPECT_TRUE(thumbnail.has_value()) << c.file;
        EXPECT_LT(read, c.limit) << c.file << " of " << QFileInfo(path).size() << " bytes";
        // A full decode still reads the whole photo.
        std::optional<QImage> full;
        EXPECT_GE(bytesReadBy([&] { full = ImageDecoder::decodeOriginal(path, 1024); }),
                  c.file[0] == 'j' ? QFileInfo(path).size() : 0)
            << c.file;
        EXPECT_TRUE(full.has_value()) << c.file;
    }
}

// A thumbnail with an alpha image of its own, as libheif's encoder stores one for a photo
// with alpha, is read with its alpha and without the photo's data.
TEST(CardReads, HeifThumbnailWithItsOwnAlphaReadsOnlyWhatHoldsIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath("alpha.heic");
    const QByteArray heif = test::heifWithThumbnail(640, 160, true);
    ASSERT_FALSE(heif.isEmpty());
    test::writeFile(path, heif);
    std::optional<QImage> thumbnail;
    const qint64 read = bytesReadBy([&] { thumbnail = ImageDecoder::embeddedThumbnail(path); });
    ASSERT_TRUE(thumbnail.has_value());
    ASSERT_EQ(thumbnail->size(), QSize(160, 160));
    // Red and opaque to the right; clear to the left, which a grid cell shows as black.
    EXPECT_GT(qRed(thumbnail->pixel(155, 80)), 200);
    EXPECT_LT(qRed(thumbnail->pixel(3, 80)), 16);
    EXPECT_LT(read, heif.size() / 2) << "of " << heif.size() << " bytes";
}

// The grid reads every photo's capture data; for a HEIF file that includes the coded
// size from its boxes, which must not cost the whole file. Read here on this thread, as
// a reader process reads it.
TEST(CardReads, HeifCaptureDataReadsOnlyTheBoxes) {
    QString path;
    SORVELA_REQUIRE_TESTDATA("heif/apple_iphonexr_orient6_gps.heic", path);
    std::optional<QVariantMap> properties;
    EXPECT_LT(bytesReadBy([&] { properties = ImageProperties::read(path, false); }), 256 * 1024);
    ASSERT_TRUE(properties.has_value());
    const ExifInfo info = MetadataService::exifFromProperties(*properties);
    EXPECT_EQ(info.pixelWidth, 4032);
    EXPECT_EQ(info.pixelHeight, 3024);
}

TEST(CardReads, FileLargerThanAnyPhotoIsRefusedUnread) {
    QTemporaryDir folder;
    const QString path = folder.filePath("huge.jpg");
    test::writeFile(path, test::jpegOf(test::filled(64, 48, Qt::gray)));
    {
        // Sparse: the size is there without the disk space.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(ImageSource::maximumFileSize + 1));
    }
    std::optional<QImage> image, thumbnail;
    const qint64 read = bytesReadBy([&] {
        image = ImageDecoder::decodeOriginal(path);
        thumbnail = ImageDecoder::embeddedThumbnail(path);
    });
    EXPECT_FALSE(image.has_value());
    EXPECT_FALSE(thumbnail.has_value());
    EXPECT_EQ(read, 0);
}

// A JPEG far larger than any camera writes is not read whole into memory for a decode,
// which several decodes at once would each do; a photo's size still is.
TEST(CardReads, JpegLargerThanAnyPhotoIsNotReadWhole) {
    QTemporaryDir folder;
    const QString path = folder.filePath("huge.jpg");
    const QByteArray photo = test::jpegOf(test::filled(64, 48, Qt::gray));
    test::writeFile(path, photo);
    ASSERT_TRUE(ImageDecoder::decodeOriginal(path).has_value());
    {
        // Sparse: the size is there without the disk space.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(FileBytes::maximumSize + 1));
    }
    std::optional<QImage> image;
    const qint64 read = bytesReadBy([&] { image = ImageDecoder::decodeOriginal(path); });
    EXPECT_FALSE(image.has_value());
    EXPECT_LT(read, 1024 * 1024);
}

// A phone HEIC asked for no more than its stored thumbnail holds (320 pixels) is scaled
// from that thumbnail instead of decoding its grid of tiles: the same picture, upright
// and in the photo's colour space, as a decode of the whole photo gives.
TEST(CardReads, SmallHeifDecodesUseTheStoredThumbnail) {
    QString path;
    SORVELA_REQUIRE_TESTDATA("heif/apple_iphonexr_orient6_gps.heic", path);
    const std::optional<QImage> small = ImageDecoder::decodeOriginal(path, 256);
    const std::optional<QImage> large = ImageDecoder::decodeOriginal(path, 1024);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->size(), QSize(192, 256));
    EXPECT_EQ(large->size(), QSize(768, 1024));
    EXPECT_LT(test::largestDifference(*small, *large), 24);
    EXPECT_EQ(small->colorSpace(), large->colorSpace());
}

}  // namespace
}  // namespace sorvela
