/*
 * Tests ImageEncoder writing each image type through AtomicFileWriter. Files are read back with
 * exiftool for their size, EXIF, GPS, rating and ICC tags, which ExportMetadataWriter takes from a
 * camera original. A second commit to a taken name must throw and leave the first file alone. A
 * PNG test sets profiles, some with an out-of-range rendering intent, then checks which colour
 * chunks the file gets and that its colours read back as the image's. The last test has
 * ExportMetadataWriter build from an original without metadata and from a missing file.
 */
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/AtomicFileWriter.h"
#include "platform/ExportMetadataWriter.h"
#include "platform/FileSystemError.h"
#include "platform/ImageEncoder.h"
#include "support/ColorReadBack.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// Red rises across, green downwards, blue stays fixed; the Display P3 tag gives each export a
// non-sRGB profile to carry.
QImage gradient(QImage::Format format, int width, int height) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixelColor(x, y, QColor::fromRgbF(float(x) / width, float(y) / height, 0.25f));
        }
    }
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return image;
}

TEST(ImageEncoder, WritesEachTypeWithItsDepthProfileAndMetadata) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to read the files back";
    }
    QString original;
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/panasonic_lx3_gps.jpg", original);
    QTemporaryDir dir;
    struct Case {
        ImageEncoder::Type type;
        QImage::Format format;
        const char* name;
        int bitDepth;
    };
    // bitDepth is checked only for PNG: a 64-bit image gives a 16-bit PNG, while JPEG stays at 8
    // bits whatever the input.
    const Case cases[] = {
        {ImageEncoder::Type::jpeg, QImage::Format_RGB32, "a.jpg", 8},
        {ImageEncoder::Type::jpeg, QImage::Format_RGBA64, "b.jpg", 8},
        {ImageEncoder::Type::png, QImage::Format_RGB32, "c.png", 8},
        {ImageEncoder::Type::png, QImage::Format_RGBX64, "d.png", 16},
        {ImageEncoder::Type::png, QImage::Format_RGBA64, "e.png", 16},
        {ImageEncoder::Type::heic, QImage::Format_RGB32, "f.heic", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A type with no installed encoder is passed over rather than failed.
        if (!ImageEncoder::canWrite(c.type)) {
            continue;
        }
        const QImage image = gradient(c.format, 161, 97);
        ImageEncoder::Options options;
        options.quality = 0.8;
        // The last argument is the rating, 4 here, read back below as XMP-xmp:Rating.
        options.metadata = ExportMetadataWriter::build({original, image.size(), true, 4});
        const QString path = dir.filePath(c.name);
        AtomicFileWriter writer(path);
        ASSERT_EQ(ImageEncoder::write(image, writer.descriptor(), c.type, options), std::nullopt);
        writer.commit(AtomicFileWriter::Naming::keepExisting);

        const auto tags = test::exiftoolTags(path);
        // Each format reports its pixel width under a different group, so the lookup falls back
        // from File to PNG to QuickTime.
        EXPECT_EQ(tags.value("File:ImageWidth").toInt(tags.value("PNG:ImageWidth").toInt(
                      tags.value("QuickTime:ImageWidth").toInt())),
                  161);
        // The EXIF dimensions must be the export's 161 by 97, whatever size the camera original
        // has.
        EXPECT_EQ(tags.value("ExifIFD:ExifImageWidth").toInt(), 161);
        EXPECT_EQ(tags.value("ExifIFD:ExifImageHeight").toInt(), 97);
        EXPECT_EQ(tags.value("IFD0:Orientation").toInt(), 1);
        EXPECT_TRUE(tags.value("IFD0:Make").toString().startsWith("Panasonic"));
        EXPECT_TRUE(tags.contains("GPS:GPSLatitude"));
        // The original's IFD1 thumbnail must not be carried into the export.
        EXPECT_FALSE(tags.contains("IFD1:ThumbnailImage"));
        EXPECT_FALSE(tags.contains("IFD1:Compression"));
        EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 4);
        EXPECT_EQ(tags.value("ICC-header:ColorSpaceData").toString().trimmed(), "RGB");
        if (c.type == ImageEncoder::Type::png) {
            EXPECT_EQ(tags.value("PNG:BitDepth").toInt(), c.bitDepth);
        }
        // A second write to the same name is refused and leaves the first file alone.
        const qint64 size = QFileInfo(path).size();
        AtomicFileWriter second(path);
        ASSERT_EQ(ImageEncoder::write(image, second.descriptor(), c.type, options), std::nullopt);
        EXPECT_THROW(second.commit(AtomicFileWriter::Naming::keepExisting), FileSystemError);
        EXPECT_EQ(QFileInfo(path).size(), size);
        // Counting with and without hidden entries must agree: the refused commit may leave no
        // hidden temporary file behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  QDir(dir.path()).entryList(QDir::Files).size());
    }
}

// libpng refuses some profiles that JPEG and HEIC files carry. The PNG then states what
// the profile describes, and a reader sees the colours the image has.
TEST(ImageEncoder, StatesInAPNGWhatAProfileLibpngRefusesDescribes) {
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const QByteArray sRGB = QColorSpace(QColorSpace::SRgb).iccProfile();
    // Byte 67 is the low byte of the ICC header's rendering intent field, whose valid values are 0
    // to 3, so 7 is out of range.
    const auto withIntent = [](QByteArray profile, char intent) {
        profile[67] = intent;
        return profile;
    };
    struct Case {
        const char* name;
        QByteArray profile;
        bool statesSRgb;
        QByteArray written;  // the profile of the file's iCCP chunk
    };
    const Case cases[] = {
        {"a profile libpng takes", p3, false, p3},
        {"stray bytes after the profile's end", p3 + QByteArray("FPXR\0\0\0\0", 8), false, p3},
        {"sRGB with a rendering intent outside the range", withIntent(sRGB, 7), true, {}},
        {"Display P3 with a rendering intent outside the range", withIntent(p3, 7), true, {}},
    };
    // Display P3 pixels read as sRGB look otherwise: a file stating the wrong space fails.
    constexpr double tolerance = 1.0;
    const QImage displayP3 = gradient(QImage::Format_RGB32, 64, 48);
    QImage asIfSRgb = displayP3;
    asIfSRgb.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // Guards the test itself: unless P3 pixels read as sRGB differ by more than four tolerances, a
    // file stating the wrong space could still pass.
    ASSERT_GT(test::colorDifference(
                  asIfSRgb, displayP3.convertedToColorSpace(QColorSpace(QColorSpace::SRgb))),
              4 * tolerance);

    QTemporaryDir dir;
    for (const Case& c : cases) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGBX64}) {
            SCOPED_TRACE(std::string(c.name) +
                         (format == QImage::Format_RGB32 ? ", 8 bits" : ", 16 bits"));
            QImage image = gradient(format, 64, 48);
            // Cleared first: an image keeps the space it has when told an equal one.
            image.setColorSpace(QColorSpace());
            image.setColorSpace(QColorSpace::fromIccProfile(c.profile));
            // The profile must reach the image byte for byte, stray trailing bytes included, or
            // the case would not test what it names.
            ASSERT_EQ(image.colorSpace().iccProfile(), c.profile);
            const QString path =
                dir.filePath(QStringLiteral("%1-%2.png").arg(&c - cases).arg(int(format)));
            AtomicFileWriter writer(path);
            ASSERT_EQ(ImageEncoder::write(image, writer.descriptor(), ImageEncoder::Type::png, {}),
                      std::nullopt);
            writer.commit(AtomicFileWriter::Naming::keepExisting);

            const test::PngColorChunks chunks = test::pngColorChunks(path);
            // A refused profile gives an sRGB chunk and no iCCP; an accepted one is written cut to
            // its own length, without the stray bytes.
            EXPECT_EQ(chunks.sRGB, c.statesSRgb);
            EXPECT_EQ(chunks.icc, c.written);
            const QImage expected = image.convertToFormat(QImage::Format_RGB32)
                                        .convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
            // Read back as sRGB, the file must match the image converted to sRGB within one unit,
            // so where sRGB is stated in place of Display P3, the pixels must already have been
            // converted.
            EXPECT_LT(test::colorDifference(test::readAsSRgb(path), expected), tolerance);
        }
    }
}

TEST(ExportMetadataWriter, CarriesNothingWhenTheOriginalHasNone) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.png");
    gradient(QImage::Format_RGB32, 8, 8).save(plain);
    // Qt saves the PNG with neither EXIF nor XMP, so nothing is built from it at rating 0; a path
    // with no file behind it still gets its rating of 2 into XMP.
    const auto metadata = ExportMetadataWriter::build({plain, {8, 8}, true, 0});
    EXPECT_TRUE(metadata.exif.isEmpty());
    EXPECT_TRUE(metadata.xmp.isEmpty());
    const auto missing = ExportMetadataWriter::build({dir.filePath("missing.jpg"), {8, 8}, true, 2});
    EXPECT_TRUE(missing.exif.isEmpty());
    EXPECT_TRUE(missing.xmp.contains("xmp:Rating=\"2\""));
}

}  // namespace
}  // namespace sorvela
