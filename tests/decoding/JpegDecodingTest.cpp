#include <gtest/gtest.h>

#include "decoding/GeneratedImages.h"
#include "platform/CurrentTask.h"
#include "platform/imagesource/ImageGeometry.h"
#include "platform/imagesource/ImageSource.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace sorvela {
namespace {

class JpegDecoding : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }

    QTemporaryDir folder;
};

// Left half red, right half blue: every turn and mirror moves the colours somewhere
// else, so one pixel per half tells where the image ended up.
QImage halves(int width, int height) {
    QImage image = test::filled(width, height, Qt::blue);
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
    return image;
}

bool isReddish(QRgb pixel) {
    return qRed(pixel) > 200 && qBlue(pixel) < 60;
}
bool isBluish(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 60;
}

TEST_F(JpegDecoding, SizeIsBoundedByTheMaximumAndNeverEnlarged) {
    const QString path = write("plain.jpg", test::jpegOf(test::filled(300, 200, Qt::gray)));
    const struct {
        std::optional<int> maximum;
        QSize expected;
    } cases[] = {
        {std::nullopt, {300, 200}}, {1000, {300, 200}}, {300, {300, 200}},
        {100, {100, 67}},           {37, {37, 25}},     {1, {1, 1}},
    };
    for (const auto& c : cases) {
        const auto image = ImageDecoder::decodeOriginal(path, c.maximum);
        ASSERT_TRUE(image) << c.maximum.value_or(-1);
        EXPECT_EQ(image->size(), c.expected) << c.maximum.value_or(-1);
        EXPECT_EQ(image->format(), QImage::Format_RGB32);
    }
}

TEST_F(JpegDecoding, DecodedPixelsAreOpaqueBgrx) {
    const QString path = write("flat.jpg", test::jpegOf(test::filled(64, 48, QColor(200, 40, 10))));
    const auto image = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(image);
    const uchar* pixel = image->constBits();
    EXPECT_NEAR(pixel[0], 10, 3);   // blue
    EXPECT_NEAR(pixel[1], 40, 3);   // green
    EXPECT_NEAR(pixel[2], 200, 3);  // red
    EXPECT_EQ(pixel[3], 0xFF);
}

TEST_F(JpegDecoding, OrientationSixComesOutUpright) {
    // Turning the stored image a quarter clockwise puts its left (red) half on top.
    const QString path = write("turned.jpg", test::jpegFile(halves(300, 200), {.orientation = 6}));
    for (const std::optional<int> maximum : {std::optional<int>(), std::optional<int>(150)}) {
        const auto image = ImageDecoder::decodeOriginal(path, maximum);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), maximum ? QSize(100, 150) : QSize(200, 300));
        EXPECT_TRUE(isReddish(image->pixel(image->width() / 2, image->height() / 8)));
        EXPECT_TRUE(isBluish(image->pixel(image->width() / 2, image->height() * 7 / 8)));
    }
}

// Colour ramps with a fine pattern on top: detail that a scaled decode must average
// away rather than alias.
QImage rampsWithDetail(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int detail = ((x / 3 + y / 3) % 2) * 24;
            row[x] = qRgb(40 + x * 180 / width + detail, 30 + y * 190 / height,
                          200 - (x + y) * 150 / (width + height) + detail);
        }
    }
    return image;
}

double meanDifference(const QImage& a, const QImage& b) {
    qint64 total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q));
        }
    }
    return double(total) / (3.0 * a.width() * a.height());
}

// A reduced decode starts from the IDCT's own smaller output; it must still look like
// the full decode shrunk by a good filter, upright and in the same colours.
TEST_F(JpegDecoding, ReducedDecodesMatchTheFullDecodeShrunk) {
    const QString path =
        write("turned.jpg", test::jpegFile(rampsWithDetail(2400, 1800), {.orientation = 6}));
    const auto full = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->size(), QSize(1800, 2400));
    const struct {
        int maximum;
        QSize expected;
    } cases[] = {{1024, {768, 1024}}, {700, {525, 700}}, {256, {192, 256}}, {1800, {1350, 1800}}};
    for (const auto& c : cases) {
        const auto reduced = ImageDecoder::decodeOriginal(path, c.maximum);
        ASSERT_TRUE(reduced) << c.maximum;
        ASSERT_EQ(reduced->size(), c.expected) << c.maximum;
        const QImage reference =
            full->scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(*reduced, reference), 3.0) << c.maximum;
        EXPECT_LE(test::largestDifference(*reduced, reference), 2) << c.maximum;
    }
}

TEST_F(JpegDecoding, EveryOrientationOfRealFilesComesOutUpright) {
    QString folderPath;
    SORVELA_REQUIRE_TESTDATA("jpeg/orientation", folderPath);
    for (const QString shape : {"Landscape", "Portrait"}) {
        const auto reference =
            ImageDecoder::decodeOriginal(folderPath + "/" + shape + "_1.jpg", 256);
        ASSERT_TRUE(reference);
        EXPECT_EQ(reference->size(), shape == "Landscape" ? QSize(256, 171) : QSize(171, 256));
        for (int orientation = 0; orientation <= 8; ++orientation) {
            const QString name = QString("%1_%2.jpg").arg(shape).arg(orientation);
            if (!QFile::exists(folderPath + "/" + name)) {
                continue;
            }
            const auto image = ImageDecoder::decodeOriginal(folderPath + "/" + name, 256);
            ASSERT_TRUE(image) << name.toStdString();
            EXPECT_EQ(image->size(), reference->size()) << name.toStdString();
            EXPECT_LT(test::largestDifference(*image, *reference), 48) << name.toStdString();
        }
    }
}

TEST_F(JpegDecoding, DamagedFilesGiveNoImage) {
    const QByteArray whole = test::jpegOf(test::filled(400, 300, Qt::darkGreen));
    // A declared size far beyond what a photo has: refused before any allocation.
    QByteArray huge = whole;
    const qsizetype frame = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    huge[frame + 5] = char(0x75), huge[frame + 6] = char(0x30);  // height 30000
    huge[frame + 7] = char(0x75), huge[frame + 8] = char(0x30);  // width 30000
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated.jpg", whole.left(whole.size() / 2)},
        {"header-only.jpg", whole.left(200)},
        {"garbage.jpg", QByteArray(5000, 'x')},
        {"huge.jpg", huge},
        {"empty.jpg", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString path = write(c.name, c.bytes);
        EXPECT_FALSE(ImageDecoder::decodeOriginal(path)) << c.name;
        EXPECT_FALSE(ImageDecoder::decodeOriginal(path, 256)) << c.name;
        EXPECT_FALSE(ImageDecoder::embeddedThumbnail(path)) << c.name;
    }
    EXPECT_FALSE(ImageDecoder::decodeOriginal(folder.filePath("missing.jpg")));
}

// A flat picture with Huffman tables fitted to it: one bit for each block's DC difference
// and one for its end of block, the fewest a scan can spend.
QByteArray fewestBitsJpeg(QSize size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setOptimizedWrite(true);
    writer.write(test::filled(size.width(), size.height(), QColor(90, 120, 150)));
    return bytes;
}

// libjpeg decodes a scan that ends before its blocks do as grey filler with a mere
// warning. One with fewer bytes than its blocks need at the fewest bits is refused before
// any pixel is allocated; the flattest real picture still decodes.
TEST_F(JpegDecoding, ScansTooShortForTheDeclaredSizeAreRefused) {
    const QByteArray fewest = fewestBitsJpeg({1600, 1200});
    const QString sound = write("fewest-bits.jpg", fewest);
    const auto decoded = ImageDecoder::decodeOriginal(sound);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(1600, 1200));

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty-scan.jpg", test::withEmptyScan(fewest)},
        {"half-a-scan.jpg", fewest.left(fewest.size() - (fewest.size() - fewest.indexOf("\xFF\xDA")) / 2) +
                                QByteArray("\xFF\xD9", 2)},
        {"empty-scan-ordinary.jpg",
         test::withEmptyScan(test::jpegOf(test::filled(1600, 1200, Qt::gray)))},
    };
    for (const auto& c : cases) {
        const QString path = write(c.name, c.bytes);
        EXPECT_FALSE(ImageDecoder::decodeOriginal(path)) << c.name;
        EXPECT_FALSE(ImageDecoder::decodeOriginal(path, 256)) << c.name;
    }
}

// One decode puts out at most the budget's pixels: a picture past it comes at the largest
// IDCT scale within it, a progressive one with less, as the coefficients it decodes through
// take their share. A medium-format frame is within it and comes at its full size.
TEST_F(JpegDecoding, PicturesPastThePixelBudgetDecodeAtAReducedScale) {
    const struct {
        const char* name;
        QSize stored;
        bool progressive;
        QSize expected;
    } cases[] = {
        {"medium-format.jpg", {11648, 8736}, false, {11648, 8736}},
        {"panorama.jpg", {40000, 4000}, false, {30000, 3000}},
        {"progressive.jpg", {10000, 10000}, true, {7500, 7500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, test::fewestBitsJpeg(c.stored, c.progressive));
        const auto full = ImageDecoder::decodeOriginal(path);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->size(), c.expected);
        EXPECT_LE(qint64(full->width()) * full->height(), ImageSource::decodedPixelBudget);
        const auto thumbnail = ImageDecoder::decodeOriginal(path, 256);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), ImageGeometry::fitted(c.stored, 256));
    }
}

// The bytes of an arithmetic-coded scan say nothing of the picture's size: its decoder
// reads zeros past their end. Such a stream decodes where its full size is within the
// budget, and not at all past it.
TEST_F(JpegDecoding, ArithmeticCodedPicturesPastThePixelBudgetAreRefused) {
    const QByteArray small = test::libjpegOf(test::filled(64, 48, Qt::gray), {.arithmetic = true});
    const struct {
        const char* name;
        QSize declared;
        bool decodes;
    } cases[] = {
        {"arithmetic.jpg", {64, 48}, true},
        {"arithmetic-within.jpg", {4000, 3000}, true},
        {"arithmetic-past.jpg", {12000, 10008}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, test::declaringSize(small, c.declared));
        const auto full = ImageDecoder::decodeOriginal(path);
        EXPECT_EQ(full.has_value(), c.decodes);
        if (full) {
            EXPECT_EQ(full->size(), c.declared);
        }
        EXPECT_EQ(ImageDecoder::decodeOriginal(path, 256).has_value(), c.decodes);
    }
}

TEST_F(JpegDecoding, VideoFilesGiveNoImage) {
    // Even a video whose bytes happen to be a picture is not decoded as one.
    const QString path = write("clip.mp4", test::jpegOf(test::filled(40, 30, Qt::red)));
    EXPECT_FALSE(ImageDecoder::decodeOriginal(path, 256));
}

TEST_F(JpegDecoding, PngAndOtherQtFormatsDecode) {
    QImage image(120, 80, QImage::Format_ARGB32);
    image.fill(QColor(0, 255, 0, 255));
    const QString path = folder.filePath("still.png");
    ASSERT_TRUE(image.save(path));
    const auto decoded = ImageDecoder::decodeOriginal(path, 60);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(60, 40));
    EXPECT_FALSE(ImageDecoder::embeddedThumbnail(path));
}

// Qt's readers decode every pixel before any scaling: an image past the budget is
// refused, and deeper pixels count for more. Images within it decode as before.
TEST_F(JpegDecoding, QtFormatImagesPastThePixelBudgetAreRefused) {
    const struct {
        const char* name;
        QSize size;
        int bitsPerChannel;
        int channels;
        bool decodes;
    } cases[] = {
        {"grey.png", {2000, 1500}, 8, 1, true},
        {"grey-past.png", {12000, 10008}, 8, 1, false},
        {"deep-rgba.png", {2000, 1500}, 16, 4, true},
        {"deep-rgba-past.jpg", {9000, 8000}, 16, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, test::flatPng(c.size, c.bitsPerChannel, c.channels));
        const auto thumbnail = ImageDecoder::decodeOriginal(path, 256);
        EXPECT_EQ(thumbnail.has_value(), c.decodes);
        if (thumbnail) {
            EXPECT_EQ(thumbnail->size(), ImageGeometry::fitted(c.size, 256));
        }
        EXPECT_EQ(ImageDecoder::decodeOriginal(path).has_value(), c.decodes);
    }
}

TEST_F(JpegDecoding, CancelledTaskGetsNoFullDecode) {
    const QString path = write("plain.jpg", test::jpegOf(test::filled(300, 200, Qt::gray)));
    std::stop_source stop;
    stop.request_stop();
    CurrentTask::Scope scope(stop.get_token());
    EXPECT_FALSE(ImageDecoder::decodeOriginal(path, 100));
}

}  // namespace
}  // namespace sorvela
