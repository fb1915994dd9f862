#include <gtest/gtest.h>

#include "decoding/DecodesWithoutThreads.h"
#include "decoding/GeneratedImages.h"
#include "platform/imagesource/JpegDecoding.h"
#include "platform/imagesource/JpegRestartBands.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

namespace sorvela {
namespace {

// A detailed picture: smooth colour ramps under fine noise, so that every block has
// coefficients to decode.
QImage detailedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(32));
            row[x] = qRgb((x * 255 / width + noise) % 256, (y * 255 / height + noise) % 256,
                          (x + y + noise) % 256);
        }
    }
    return image;
}

// The same coefficients with and without restart markers decode to the same pixels,
// so a stream decoded in bands must match the one decoded in one piece exactly.
TEST(JpegRestartBands, BandedDecodeMatchesTheWholeDecode) {
    QTemporaryDir folder;
    const QImage picture = detailedPicture(2403, 1611);
    const struct {
        const char* name;
        int restartInterval;  // in MCUs
        test::Chroma chroma;
    } cases[] = {
        {"one interval per row, 4:2:0", 151, test::Chroma::halfBoth},
        {"one interval per row, 4:4:4", 301, test::Chroma::full},
        {"one interval per row, 4:2:2", 151, test::Chroma::halfWidth},
        {"intervals not on rows", 7, test::Chroma::halfBoth},
        {"several rows per interval", 302, test::Chroma::halfWidth},
    };
    for (const auto& c : cases) {
        const QString whole = folder.filePath("whole.jpg");
        const QString banded = folder.filePath("banded.jpg");
        test::writeFile(whole, test::libjpegOf(picture, {0, c.chroma}));
        test::writeFile(banded, test::libjpegOf(picture, {c.restartInterval, c.chroma}));
        for (const std::optional<int> size : {std::optional<int>(256), std::optional<int>(700),
                                              std::optional<int>(1300), std::optional<int>()}) {
            const auto expected = ImageDecoder::decodeOriginal(whole, size);
            const auto actual = ImageDecoder::decodeOriginal(banded, size);
            ASSERT_TRUE(expected && actual) << c.name << " at " << size.value_or(0);
            EXPECT_EQ(*actual, *expected) << c.name << " at " << size.value_or(0);
        }
    }
}

// Each band is decoded as a stream of its own, whose restart markers must count from
// RST0; its data is used where it lies in the whole stream.
TEST(JpegRestartBands, BandsLieInTheStreamAndTheirMarkersCountFromZero) {
    const QImage picture = detailedPicture(2403, 1611);
    const struct {
        const char* name;
        int restartInterval;
        test::Chroma chroma;
        size_t bands;
    } cases[] = {
        {"one interval per row", 151, test::Chroma::halfBoth, 8},
        {"several rows per interval", 302, test::Chroma::halfWidth, 8},
        {"intervals not on rows", 7, test::Chroma::halfBoth, 0},  // rows line up too rarely
    };
    for (const auto& c : cases) {
        const QByteArray bytes = test::libjpegOf(picture, {c.restartInterval, c.chroma});
        const std::vector<JpegRestartBands::Band> bands = JpegRestartBands::split(bytes, 8);
        ASSERT_EQ(bands.size(), c.bands) << c.name;
        for (const JpegRestartBands::Band& band : bands) {
            ASSERT_GE(band.scan.data(), bytes.constData()) << c.name;
            ASSERT_LE(band.scan.data() + band.scan.size(), bytes.constData() + bytes.size());
            int expected = 0;
            for (qsizetype at = 0; at + 1 < band.scan.size(); ++at) {
                const uchar marker = uchar(band.scan[at + 1]);
                if (uchar(band.scan[at]) == 0xFF && marker >= 0xD0 && marker <= 0xD7) {
                    EXPECT_EQ(marker - 0xD0, expected) << c.name << " row " << band.firstPixelRow;
                    expected = (expected + 1) % 8;
                }
            }
        }
    }
}

// Decodes the JPEG at arguments[0] in full and to 700 pixels, first with threads to
// spare, then with none to start.
[[maybe_unused]] const bool decodeWithoutThreads =
    test::registerChildWork("decode-jpeg-without-threads", [](const QStringList& arguments) {
        const QByteArray jpeg = test::readFile(arguments.value(0));
        const std::optional<int> sizes[] = {std::nullopt, 700};
        return test::decodeWithAndWithoutThreads(
            int(std::size(sizes)), [&](int i) { return JpegDecoding::decode(jpeg, sizes[i]); });
    });

// A machine short of threads (a low process limit) still gets its photos: the bands no
// helper thread can be started for are decoded on the calling thread, to the same pixels.
TEST(JpegRestartBands, DecodesOnTheCallingThreadWhenNoThreadCanStart) {
    QTemporaryDir folder;
    const QString path = folder.filePath("banded.jpg");
    const QByteArray bytes =
        test::libjpegOf(detailedPicture(2403, 1611), {151, test::Chroma::halfBoth});
    ASSERT_GE(JpegRestartBands::split(bytes, 8).size(), 2u);
    test::writeFile(path, bytes);
    const int result = test::waitForChild(test::startChild("decode-jpeg-without-threads", {path}));
    if (result == test::noThreadLimitHere) {
        GTEST_SKIP() << "this process cannot be held to a process limit here";
    }
    EXPECT_EQ(result, test::sameImages)
        << "1: no image, 3: other pixels, -1: the decode ended the process";
}

TEST(JpegRestartBands, TruncatedBandedStreamGivesNoImage) {
    QTemporaryDir folder;
    const QByteArray bytes =
        test::libjpegOf(detailedPicture(2000, 1200), {125, test::Chroma::halfBoth});
    for (const double share : {0.3, 0.97}) {
        const QString path = folder.filePath("cut.jpg");
        test::writeFile(path, bytes.left(qsizetype(bytes.size() * share)));
        EXPECT_FALSE(ImageDecoder::decodeOriginal(path, 256)) << share;
    }
}

}  // namespace
}  // namespace sorvela
