// HEIF photos coded at 10 bits a sample, as medium-format cameras store them in grids of
// 512-pixel tiles, are shown in full up to the same budget as 8-bit ones; a picture of its
// own is bounded by the size its stream declares, and comes to its exact 8-bit levels.
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/ImageEncoder.h"
#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/HeifItemLayout.h"
#include "platform/imagesource/HevcDecoder.h"
#include "support/ChildProcess.h"
#include "support/GeneratedHeif.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

// Decodes the HEIF file at arguments[0] to 8-bit RGBA with libheif alone, its own HEVC
// decoder keeping every sample's depth up to the conversion, and writes the pixels to
// arguments[1] as an image of Qt's own. Nothing of the app's is used: this process is
// a new one, in which the app's decoder is never installed.
[[maybe_unused]] const bool decodesWithLibheifAlone =
    test::registerChildWork("decode-with-libheif-alone", [](const QStringList& arguments) {
        heif_init(nullptr);
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        heif_image* decoded = nullptr;
        int result = 1;
        if (heif_context_read_from_file(context, arguments.value(0).toLocal8Bit().constData(),
                                        nullptr)
                    .code == heif_error_Ok &&
            heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
            heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                              nullptr)
                    .code == heif_error_Ok) {
            int stride = 0;
            const uint8_t* pixels =
                heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
            const QImage image(pixels, heif_image_get_width(decoded, heif_channel_interleaved),
                               heif_image_get_height(decoded, heif_channel_interleaved), stride,
                               QImage::Format_RGBA8888);
            result = image.save(arguments.value(1), "PNG") ? 0 : 1;
        }
        heif_image_release(decoded);
        heif_image_handle_release(handle);
        heif_context_free(context);
        return result;
    });

// A tile of 512 pixels coded at 10 bits in 4:2:2, as the cameras code them, of gradients
// that take every level of each channel somewhere.
test::CodedTile deepTile() {
    return test::hevcTile(512, 10, "422", [](int x, int y, int channel) {
        return channel == 0 ? x * 2 : channel == 1 ? y * 2 : x + y;
    });
}

// How far the pixels of `image` lie from those of `reference` repeated across it, level
// by level: the most, and the share of channel values more than one level apart.
struct Distance {
    int most = 0;
    double farShare = 0;
};

Distance distance(const QImage& image, const QImage& reference) {
    const QImage shown = image.convertToFormat(QImage::Format_RGB32);
    const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
    Distance distance;
    qint64 far = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* expectedRow =
            reinterpret_cast<const QRgb*>(expected.constScanLine(y % expected.height()));
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb got = row[x];
            const QRgb want = expectedRow[x % expected.width()];
            for (const int apart :
                 {qRed(got) - qRed(want), qGreen(got) - qGreen(want), qBlue(got) - qBlue(want)}) {
                distance.most = std::max(distance.most, std::abs(apart));
                far += std::abs(apart) > 1 ? 1 : 0;
            }
        }
    }
    distance.farShare = double(far) / (3.0 * double(shown.width()) * shown.height());
    return distance;
}

class DeepHeif : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
            GTEST_SKIP() << "no HEVC encoder to code the tiles with";
        }
        tile = deepTile();
        ASSERT_FALSE(tile.configuration.isEmpty() || tile.data.isEmpty());
    }

    QTemporaryDir dir;
    test::CodedTile tile;
};

// A grid of 16 × 16 tiles with the pixel information cameras add: 67 megapixels, more
// than libheif's own decode of 10-bit samples holds within the budget, decoded in full.
// Every tile comes within a level or two of what that decode gives for a grid of four
// of them: the samples are rounded to 8 bits before their conversion to RGB, where that
// decode cuts its result after it, which moves a few channel values by two levels.
TEST_F(DeepHeif, TenBitGridsPastTheOldLimitShowInFullAtTheirOwnLevels) {
    const QString small = dir.filePath("SMALL.HIF");
    test::writeFile(small, test::heifGrid(tile, {2, 2}, {1024, 1024}, test::pixelInformation(10)));
    const QString reference = dir.filePath("REFERENCE.PNG");
    const pid_t child = test::startChild("decode-with-libheif-alone", {small, reference});
    ASSERT_GT(child, 0);
    const auto end = test::waitForChild(child, std::chrono::milliseconds(test::scaled(60'000)));
    ASSERT_TRUE(end.has_value() && end->exitCode == 0) << "libheif alone decoded no image";
    const QImage expected(reference);
    ASSERT_EQ(expected.size(), QSize(1024, 1024));

    const QString large = dir.filePath("LARGE.HIF");
    test::writeFile(large,
                    test::heifGrid(tile, {16, 16}, {8192, 8192}, test::pixelInformation(10)));
    const auto image = ImageDecoder::decodeOriginal(large);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(8192, 8192));
    const Distance apart = distance(*image, expected);
    EXPECT_LE(apart.most, 2);
    EXPECT_LT(apart.farShare, 0.1);
}

// 9504 × 6336 pixels in 19 × 13 tiles: 60 megapixels shown, 64.75 decoded with the
// tiles' padding past the right and bottom edges, which is never held whole.
TEST_F(DeepHeif, TenBitGridsArePaidForByTheirCanvasNotTheirTilesPadding) {
    const QString path = dir.filePath("PADDED.HIF");
    test::writeFile(path, test::heifGrid(tile, {19, 13}, {9504, 6336}));
    const auto image = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(9504, 6336));
}

// Pictures of their own, most of them made from a 10-bit 4:4:4 picture of 256 pixels whose
// stream declares it at that size.
class DeepHeifPicture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
            GTEST_SKIP() << "no HEVC encoder to code the picture with";
        }
        tile = test::hevcTile(256, 10, "444", [](int x, int y, int channel) {
            return (channel == 0 ? x : channel == 1 ? y : x + y) * 2;
        });
        ASSERT_FALSE(tile.configuration.isEmpty() || tile.data.isEmpty());
    }

    QTemporaryDir dir;
    test::CodedTile tile;
};

// A picture of its own is decoded on one thread, so its size is bounded whatever its depth,
// by the size its stream declares, which the decoder allocates whatever the file says it
// shows: a 10-bit 4:4:4 stream declaring a picture just past that bound is refused, one
// declaring the bound itself is shown, at the size the file declares.
TEST_F(DeepHeifPicture, IsBoundedByThePictureItsStreamDeclares) {
    const struct {
        QSize declared;
        bool shown;
    } cases[] = {
        {{8192, 4352}, true},   // 35,651,584 pixels, the most any level of HEVC allows
        {{8192, 4360}, false},  // 65,536 more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared.height());
        const QString path =
            dir.filePath(QStringLiteral("PICTURE-%1.HIF").arg(c.declared.height()));
        test::writeFile(path,
                        test::heifPicture(test::declaringCodedSize(tile, c.declared), {256, 256}));
        const auto image = ImageDecoder::decodeOriginal(path);
        ASSERT_EQ(image.has_value(), c.shown);
        if (image) {
            EXPECT_EQ(image->size(), QSize(256, 256));
        }
    }
}

// The decoder follows the last sequence parameter set it is handed, wherever it sat: at the
// start of the coded data, or in an array of the configuration labelled as another kind of
// unit. A picture declared there past the largest a picture may be is refused, and so is
// a grid of 4 × 4 tiles declared there at 2048 pixels, which at 10 bits in 4:4:4 hold more
// than the budget while 16 decode at once (at 8 bits, as the configuration's own parameter
// sets say, they would not). The grid's tiles fail to decode at a size other than their
// own, but only after the decoder has allocated them. Parameter sets there that declare
// the picture as it is are no harm.
TEST_F(DeepHeifPicture, IsWeighedByEveryParameterSetItsDecoderIsHanded) {
    using test::ParameterSetPlace;
    const struct {
        const char* name;
        ParameterSetPlace place;
        bool grid;
        QSize declared;
        bool shown;
    } cases[] = {
        {"PICTURE-IN-DATA.HIF", ParameterSetPlace::itemData, false, {8192, 4360}, false},
        {"PICTURE-IN-ANOTHER-ARRAY.HIF", ParameterSetPlace::otherArray, false, {8192, 4360}, false},
        {"GRID-IN-DATA.HIF", ParameterSetPlace::itemData, true, {2048, 2048}, false},
        {"GRID-IN-ANOTHER-ARRAY.HIF", ParameterSetPlace::otherArray, true, {2048, 2048}, false},
        {"PICTURE-AS-IT-IS-IN-DATA.HIF", ParameterSetPlace::itemData, false, {256, 256}, true},
        {"GRID-AS-IT-IS-IN-ANOTHER-ARRAY.HIF",
         ParameterSetPlace::otherArray,
         true,
         {256, 256},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const test::CodedTile declaring = test::withParameterSets(tile, c.declared, c.place);
        test::writeFile(path, c.grid ? test::heifGrid(declaring, {4, 4}, {1024, 1024})
                                     : test::heifPicture(declaring, {256, 256}));
        // The photo (item 1) is weighed by the largest picture it decodes, as declared there.
        const auto file = FileReader::open(path);
        ASSERT_TRUE(file);
        BlockReader reader(*file);
        const auto layout = HeifItemLayout::read(reader);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->largestCodedPicture.value(1),
                  qint64(c.declared.width()) * c.declared.height());
        EXPECT_EQ(ImageDecoder::decodeOriginal(path).has_value(), c.shown);
        EXPECT_EQ(ImageDecoder::decodeOriginal(path, 256).has_value(), c.shown);
    }
}

// Our HEVC decoder itself refuses a stream declaring a picture past the largest a picture
// may be, whatever weighed it before: here libheif is asked for the picture directly.
TEST_F(DeepHeifPicture, TheDecoderRefusesAParameterSetPastTheLargestPicture) {
    // At 8 bits, as the configuration says: libheif is handed no rewritten depths here.
    const test::CodedTile flat = test::hevcTile(256);
    ASSERT_FALSE(flat.configuration.isEmpty() || flat.data.isEmpty());
    HevcDecoder::install();
    for (const QSize declared : {QSize(256, 256), QSize(8192, 4360)}) {
        SCOPED_TRACE(declared.height());
        const QByteArray bytes = test::heifPicture(
            test::withParameterSets(flat, declared, test::ParameterSetPlace::itemData), {256, 256});
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        heif_image* decoded = nullptr;
        ASSERT_EQ(heif_context_read_from_memory_without_copy(context, bytes.constData(),
                                                             size_t(bytes.size()), nullptr)
                      .code,
                  heif_error_Ok);
        ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
        const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_undefined,
                                                   heif_chroma_undefined, nullptr);
        EXPECT_EQ(error.code == heif_error_Ok, declared.height() == 256);
        heif_image_release(decoded);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

// A grid's tiles are weighed at the depth and chroma format their streams declare, as many
// as decode at once: 4 × 4 tiles declared at 2048 pixels are refused at 10 bits in 4:4:4.
TEST_F(DeepHeifPicture, GridTilesAreWeighedAtTheDepthTheirStreamsDeclare) {
    const QString path = dir.filePath("DEEP-TILES.HIF");
    test::writeFile(path, test::heifGrid(test::declaringCodedSize(tile, {2048, 2048}), {4, 4},
                                         {1024, 1024}, test::pixelInformation(10)));
    EXPECT_FALSE(ImageDecoder::decodeOriginal(path).has_value());
}

// The coded data of a picture is held twice while it decodes, by libheif and by the
// decoder: a picture of a few kilobytes followed by 500 MiB of filler units is refused,
// the same followed by 1 MiB is shown (libheif itself refuses an item's data past 512
// MiB). The filler lies in a hole of the file, so that neither costs the disk anything.
TEST_F(DeepHeifPicture, IsWeighedWithTheCodedDataItsDecodeHolds) {
    const struct {
        quint32 fillerBytes;
        bool shown;
    } cases[] = {
        {1024 * 1024, true},
        {500 * 1024 * 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fillerBytes);
        // A filler unit (type 38) whose payload is the bytes past the file's end.
        test::CodedTile padded = tile;
        padded.data += test::bigEndian32(c.fillerBytes + 2) + QByteArray::fromHex("4c01");
        const QByteArray bytes = test::heifPicture(padded, {256, 256}, c.fillerBytes);
        const QString path = dir.filePath(QStringLiteral("FILLED-%1.HIF").arg(c.fillerBytes));
        test::writeFile(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.resize(bytes.size() + c.fillerBytes));
        const auto image = ImageDecoder::decodeOriginal(path);
        ASSERT_EQ(image.has_value(), c.shown);
        if (image) {
            EXPECT_EQ(image->size(), QSize(256, 256));
        }
    }
}

// Each 10-bit sample comes to the 8-bit level nearest its share of the full scale,
// v · 255 / 1023: a grey picture coded without loss, its luma taking every 10-bit value,
// decodes to exactly those levels (the neutral chroma, 512, comes to 128, which leaves
// each grey's red, green and blue at its luma).
TEST_F(DeepHeifPicture, TenBitSamplesComeToTheNearestEightBitLevel) {
    const auto luma = [](int x, int y) { return (y * 64 + x) % 1024; };
    const QString path = dir.filePath("GREYS.HIF");
    const QByteArray bytes = test::losslessYCbCrHeif(
        64, 10, [&](int x, int y, int channel) { return channel == 0 ? luma(x, y) : 512; });
    ASSERT_FALSE(bytes.isEmpty());
    test::writeFile(path, bytes);
    const auto image = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), QSize(64, 64));
    const QImage shown = image->convertToFormat(QImage::Format_RGB32);
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb pixel = shown.pixel(x, y);
            const int expected = int(std::lround(luma(x, y) * 255.0 / 1023.0));
            for (const int level : {qRed(pixel), qGreen(pixel), qBlue(pixel)}) {
                wrong += level != expected ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << 64 * 64 * 3 << " levels";
}

}  // namespace
}  // namespace sorvela
