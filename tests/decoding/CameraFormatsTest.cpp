// Camera formats whose size or metadata the usual libraries get wrong or cannot read,
// built byte by byte so each test controls exactly what the file says.
#include <gtest/gtest.h>

#include "decoding/GeneratedImages.h"
#include "services/MetadataService.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtEndian>

namespace sorvela {
namespace {

// Little-endian bytes appended piece by piece.
class Bytes {
public:
    Bytes& u16(quint16 value) {
        char out[2];
        qToLittleEndian(value, out);
        data.append(out, 2);
        return *this;
    }
    Bytes& u32(quint32 value) {
        char out[4];
        qToLittleEndian(value, out);
        data.append(out, 4);
        return *this;
    }
    Bytes& raw(const QByteArray& bytes) {
        data.append(bytes);
        return *this;
    }
    Bytes& padTo(qsizetype size) {
        data.append(QByteArray(std::max<qsizetype>(0, size - data.size()), '\0'));
        return *this;
    }
    qsizetype size() const { return data.size(); }
    QByteArray data;
};

// A TIFF laid out the way Leaf writes IIQ files: the first directory describes a 1 × 1
// placeholder, and the real size is only in the Exif directory.
QByteArray iiqLikeTiff(QSize realSize) {
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const QByteArray make("Leaf\0", 5), model("Aptus 75\0\0", 10);
    // Layout: header (8), IFD0 at 8, Exif IFD after it, then the texts and the pixel.
    constexpr quint32 ifd0At = 8;
    constexpr int ifd0Entries = 11;
    const quint32 exifAt = ifd0At + 2 + ifd0Entries * 12 + 4;
    constexpr int exifEntries = 2;
    const quint32 textsAt = exifAt + 2 + exifEntries * 12 + 4;
    const quint32 modelAt = textsAt + quint32(make.size());
    const quint32 pixelAt = modelAt + quint32(model.size());
    const Entry ifd0[ifd0Entries] = {
        {0x00FE, 4, 1, 0},                            // NewSubfileType: the main image
        {0x0100, 4, 1, 1},                            // ImageWidth
        {0x0101, 4, 1, 1},                            // ImageLength
        {0x0102, 3, 1, 8},                            // BitsPerSample
        {0x0103, 3, 1, 1},                            // Compression: none
        {0x0106, 3, 1, 1},                            // Photometric: black is zero
        {0x010F, 2, quint32(make.size()), textsAt},   // Make
        {0x0110, 2, quint32(model.size()), modelAt},  // Model
        {0x0111, 4, 1, pixelAt},                      // StripOffsets
        {0x0117, 4, 1, 1},                            // StripByteCounts
        {0x8769, 4, 1, exifAt},                       // Exif IFD
    };
    const Entry exif[exifEntries] = {
        {0xA002, 4, 1, quint32(realSize.width())},   // PixelXDimension
        {0xA003, 4, 1, quint32(realSize.height())},  // PixelYDimension
    };
    Bytes file;
    file.raw("II").u16(42).u32(ifd0At);
    file.u16(ifd0Entries);
    for (const Entry& e : ifd0) {
        file.u16(e.tag).u16(e.type).u32(e.count);
        // Short values sit in the first two bytes of the value field.
        e.type == 3 ? file.u16(quint16(e.value)).u16(0) : file.u32(e.value);
    }
    file.u32(0);
    file.u16(exifEntries);
    for (const Entry& e : exif) {
        file.u16(e.tag).u16(e.type).u32(e.count).u32(e.value);
    }
    file.u32(0);
    file.raw(make).raw(model).raw(QByteArray(1, '\x80'));
    return file.data;
}

TEST(CameraFormats, PlaceholderFirstDirectoryGivesWayToTheRealSize) {
    QTemporaryDir folder;
    const QString path = folder.filePath("CF000123.IIQ");
    test::writeFile(path, iiqLikeTiff(QSize(7216, 5412)));

    const std::optional<ExifInfo> info = MetadataService::readExif(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->cameraMake, QStringLiteral("Leaf"));
    EXPECT_EQ(info->pixelWidth, 7216);
    EXPECT_EQ(info->pixelHeight, 5412);
}

// The property list of an X3F file: name and value pairs of UTF-16 texts.
QByteArray x3fProperties(const QList<std::pair<QString, QString>>& properties) {
    QByteArray characters;
    Bytes table;
    const auto add = [&](const QString& text) {
        const quint32 at = quint32(characters.size() / 2);
        for (const QChar c : text) {
            char unit[2];
            qToLittleEndian(c.unicode(), unit);
            characters.append(unit, 2);
        }
        characters.append(2, '\0');
        return at;
    };
    for (const auto& [name, value] : properties) {
        const quint32 nameAt = add(name);
        table.u32(nameAt).u32(add(value));
    }
    Bytes section;
    section.raw("SECp").u32(0x00020000).u32(quint32(properties.size())).u32(0).u32(0);
    section.u32(quint32(characters.size() / 2));
    return section.raw(table.data).raw(characters).data;
}

// A Sigma X3F file (version 2.2) with a property list and a JPEG preview section.
QByteArray x3fFile(QSize sensor, const QByteArray& previewJpeg, QSize previewSize) {
    Bytes file;
    file.raw("FOVb").u32(0x00020002).padTo(28);
    file.u32(quint32(sensor.width())).u32(quint32(sensor.height())).u32(0);  // no rotation
    file.raw("Auto").padTo(72);
    const quint32 propertiesAt = quint32(file.size());
    const QByteArray properties = x3fProperties({
        {"CAMMANUF", "SIGMA"},
        {"CAMMODEL", "SIGMA DP2"},
        {"ISO", "200"},
        {"APERTURE", "5.600"},
        {"SHUTTER", "0.004"},
        {"FLENGTH", "24.2"},
        {"EXPCOMP", "-0.3"},
        {"TIME", "1263816420"},  // 2010-01-18 12:07:00 on the camera's clock
    });
    file.raw(properties).padTo((file.size() + 3) / 4 * 4);
    const quint32 previewAt = quint32(file.size());
    file.raw("SECi").u32(0x00020000).u32(2).u32(18);
    file.u32(quint32(previewSize.width())).u32(quint32(previewSize.height())).u32(0);
    file.raw(previewJpeg).padTo((file.size() + 3) / 4 * 4);
    const quint32 previewLength = quint32(28 + previewJpeg.size());
    const quint32 directoryAt = quint32(file.size());
    file.raw("SECd").u32(0x00020000).u32(2);
    file.u32(propertiesAt).u32(quint32(properties.size())).raw("PROP");
    file.u32(previewAt).u32(previewLength).raw("IMA2");
    file.u32(directoryAt);
    return file.data;
}

TEST(CameraFormats, SigmaX3fShowsItsPreviewAndCaptureData) {
    QTemporaryDir folder;
    const QString path = folder.filePath("SDIM0001.X3F");
    const QImage preview = test::filled(600, 400, QColor(200, 40, 40));
    test::writeFile(path, x3fFile(QSize(2640, 1760), test::jpegOf(preview), preview.size()));

    const std::optional<ExifInfo> info = MetadataService::readExif(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->cameraMake, QStringLiteral("SIGMA"));
    EXPECT_EQ(info->cameraModel, QStringLiteral("SIGMA DP2"));
    EXPECT_EQ(info->iso, 200);
    EXPECT_EQ(info->fNumber, 5.6);
    EXPECT_EQ(info->exposureTime, 0.004);
    EXPECT_EQ(info->focalLength, 24.2);
    EXPECT_EQ(info->exposureBias, -0.3);
    EXPECT_EQ(info->captureDate, QDateTime(QDate(2010, 1, 18), QTime(12, 7)));
    EXPECT_EQ(info->pixelWidth, 2640);
    EXPECT_EQ(info->pixelHeight, 1760);

    // The preview serves thumbnails, and full size when nothing better can be had.
    for (const std::optional<int> size : {std::optional<int>(256), std::optional<int>()}) {
        const std::optional<QImage> image = ImageDecoder::decodeOriginal(path, size);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), size ? QSize(256, 171) : preview.size());
        EXPECT_LT(test::largestDifference(*image, preview), 12);
    }
}

}  // namespace
}  // namespace sorvela
