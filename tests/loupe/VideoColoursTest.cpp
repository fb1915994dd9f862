// Camera videos in every pixel format cameras, phones and recorders write show in the
// loupe in their true colours: the first picture, shown before playing, and every picture
// while playing. The clips are flat, made by ffmpeg, and stated in their streams' own
// matrix and range (or in none, as players take such streams).
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "support/GeneratedVideo.h"
#include "support/TestSupport.h"
#include "support/VideoReading.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/VideoFrameView.h"
#include "views/loupe/VideoPlayer.h"

using namespace sorvela;
using sorvela::test::FlatClip;
using sorvela::test::waitUntil;

namespace {

// Rounding to 8 bits, and dithering deeper samples to 8 bits.
constexpr int tolerance = 2;

// One camera format under test: its display name, the file it is written to (the extension sets
// the container) and how ffmpeg makes it.
struct Format {
    const char* name;
    const char* file;
    FlatClip clip;
};

// The ffmpeg encoder options and the pixel format they encode to.
struct Coding {
    QStringList options;
    QString pixelFormat;
};

// Extra options go after the codec; libx265 also has its logging turned down to errors.
Coding coding(const char* codec, const char* pixelFormat, QStringList more = {}) {
    QStringList options{"-c:v", codec};
    if (QByteArray(codec) == "libx265") {
        options += {"-x265-params", "log-level=error"};
    }
    return {options + more, pixelFormat};
}

// By default a clip is BT.709, limited range, tagged in its stream, 320 × 240, and four frames
// long.
FlatClip clipOf(Coding coding, QString matrix = "bt709", QString range = "tv", bool tagged = true,
                QSize size = {320, 240}) {
    FlatClip clip;
    clip.coding = std::move(coding.options);
    clip.pixelFormat = std::move(coding.pixelFormat);
    clip.matrix = std::move(matrix);
    clip.range = std::move(range);
    clip.tagged = tagged;
    clip.size = size;
    clip.frames = 4;
    return clip;
}

// The high-definition clip with no stated matrix must stay last, since the size test takes the
// final entry.
const Format formats[] = {
    {"H.264 4:2:0 8-bit", "h264_420.mp4", clipOf(coding("libx264", "yuv420p"))},
    {"H.264 4:2:2 10-bit", "h264_422_10.mp4", clipOf(coding("libx264", "yuv422p10le"))},
    {"HEVC 4:2:0 10-bit", "hevc_420_10.mp4", clipOf(coding("libx265", "yuv420p10le"))},
    {"HEVC 4:2:2 10-bit", "hevc_422_10.mov", clipOf(coding("libx265", "yuv422p10le"))},
    {"HEVC 4:4:4 12-bit", "hevc_444_12.mp4", clipOf(coding("libx265", "yuv444p12le"))},
    {"HEVC 4:2:0 10-bit, full range", "hevc_420_10_full.mp4",
     clipOf(coding("libx265", "yuv420p10le"), "bt709", "pc")},
    {"ProRes 422 HQ", "prores_422_hq.mov",
     clipOf(coding("prores_ks", "yuv422p10le", {"-profile:v", "3"}))},
    {"ProRes 4444 with alpha", "prores_4444.mov",
     clipOf(coding("prores_ks", "yuva444p10le", {"-profile:v", "4"}))},
    {"H.264 in an MPEG transport stream", "avchd.mts", clipOf(coding("libx264", "yuv420p"))},
    {"Motion JPEG", "mjpeg.avi", clipOf(coding("mjpeg", "yuvj422p"), "bt601", "pc", false)},
    // Streams that state no matrix: BT.601 below high definition, BT.709 from it (the
    // last, which the size test plays too).
    {"H.264 of standard definition, no matrix stated", "h264_sd.mov",
     clipOf(coding("libx264", "yuv420p"), "bt601", "tv", false)},
    {"H.264 of high definition, no matrix stated", "h264_hd.mov",
     clipOf(coding("libx264", "yuv420p"), "bt709", "tv", false, {1280, 720})},
};

std::string describe(QColor colour) {
    return QStringLiteral("rgb(%1 %2 %3)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .toStdString();
}

::testing::AssertionResult isColour(QColor colour, QColor clip) {
    // A colour matches when each channel lies within `tolerance` of the reference.
    if (std::abs(colour.red() - clip.red()) <= tolerance &&
        std::abs(colour.green() - clip.green()) <= tolerance &&
        std::abs(colour.blue() - clip.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << describe(colour) << " where the clip is " << describe(clip);
}

// The clips are flat, so the centre pixel stands for the whole picture.
QColor centreOf(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(VideoColoursTest, CameraFormatsShowInTheirTrueColoursFirstAndWhilePlaying) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir clips;
    QList<std::pair<QString, FlatClip>> made;
    for (const Format& format : formats) {
        made.append({clips.filePath(format.file), format.clip});
    }
    // All clips are made in one call, before any is played.
    ASSERT_TRUE(test::makeFlatClips(made)) << "ffmpeg could not make the clips";
    // One player is reused for every format, switched with setUrl.
    LoupeVideoPlayer player;
    player.resize(480, 360);
    player.show();
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const QString clip = clips.filePath(format.file);
        // The reference colour is ffmpeg's own decode of the clip in its stated matrix and range,
        // so the player is judged against that rather than against the source colour.
        const auto colour = test::referenceColour(clip, format.clip.matrix, format.clip.range);
        ASSERT_TRUE(colour.has_value()) << "ffmpeg cannot decode the clip";
        // Made from 0x336699; a colour further off is a clip made wrongly.
        ASSERT_LE(std::abs(colour->blue() - 0x99), 4) << describe(*colour);
        player.setUrl(clip);
        // The first picture must arrive while paused, before the play button is pressed.
        ASSERT_TRUE(waitUntil([&] { return !player.frameView()->frame().isNull(); }, 15000))
            << "no first picture";
        EXPECT_TRUE(isColour(centreOf(player.frameView()->frame()), *colour)) << "first picture";
        // The grabbed widget checks the colour as painted, not only as the decoded frame holds it.
        EXPECT_TRUE(isColour(centreOf(player.frameView()->grab().toImage()), *colour))
            << "first picture, as painted";
        // Four pictures, a tenth of a second each.
        EXPECT_NEAR(player.player()->duration(), 400, 50);

        QList<QImage> played;
        QObject::connect(player.player(), &VideoPlayer::frameChanged,
                         [&played](const QImage& frame) { played.append(frame); });
        player.playButton()->click();
        // The player stops on its own at the end, so no longer playing means all four pictures
        // have passed.
        ASSERT_TRUE(waitUntil([&] { return !player.player()->isPlaying(); }, 15000))
            << "it did not play to its end";
        EXPECT_FALSE(played.isEmpty()) << "no picture while playing";
        for (const QImage& frame : played) {
            EXPECT_TRUE(isColour(centreOf(frame), *colour)) << "while playing";
        }
    }
}

// If the frame view filled the whole 400 × 300, a 1280 × 720 picture fitted into it would be 400 ×
// 225, as wide as the view.
TEST(VideoColoursTest, PicturesAreConvertedAtTheSizeTheyAreShown) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir clips;
    const Format& highDefinition = formats[std::size(formats) - 1];
    ASSERT_TRUE(test::makeFlatClip(clips.filePath(highDefinition.file), highDefinition.clip));
    LoupeVideoPlayer player;
    player.resize(400, 300);
    player.show();
    player.setUrl(clips.filePath(highDefinition.file));
    const auto shownWhole = [&] {
        const QSize frame = player.frameView()->frame().size();
        const QSize view = player.frameView()->size();
        // Fitted: as wide or as high as the view, within it.
        return !frame.isEmpty() && frame.width() <= view.width() &&
               frame.height() <= view.height() &&
               (frame.width() == view.width() || frame.height() == view.height());
    };
    ASSERT_TRUE(waitUntil(shownWhole, 15000)) << "shown: " << player.frameView()->frame().width()
                                              << "x" << player.frameView()->frame().height();
    // The width at the small size, against which the larger view's conversion is compared.
    const int small = player.frameView()->frame().width();

    // A larger view gets the paused picture again at its size.
    player.resize(800, 600);
    // The player stays paused, so a wider picture proves the paused frame was converted again at
    // the new size.
    EXPECT_TRUE(waitUntil(
        [&] { return shownWhole() && player.frameView()->frame().width() > small; }, 15000));
}

}  // namespace

namespace {

// Patches of a 4 × 2 grid, each 80 × 120: black, grey, white, colours of skin, sky and
// foliage.
const QColor patches[] = {0x101010, 0x808080, 0xEBEBEB, 0x336699,
                          0xB03030, 0x30A040, 0x3050B0, 0xE0C070};
// Each patch's centre is at (40, 60) within it, where the HDR test samples.
constexpr QSize patchSize(80, 120);

// ffmpeg's lavfi graph of the patches, as sRGB.
QString patchGraph() {
    // Eight colour sources of 0.4 s at 10 frames a second; the first four are stacked side by side
    // as the top row, the last four as the bottom row, then the two rows are stacked vertically.
    QStringList graph;
    QString row[2];
    for (int at = 0; at < int(std::size(patches)); ++at) {
        // QColor::name() gives "#rrggbb"; mid(1) drops the '#' for ffmpeg.
        graph += QStringLiteral("color=c=0x%1:s=%2x%3:r=10:d=0.4 [p%4]")
                     .arg(patches[at].name().mid(1))
                     .arg(patchSize.width())
                     .arg(patchSize.height())
                     .arg(at);
        row[at / 4] += QStringLiteral("[p%1]").arg(at);
    }
    graph += row[0] + "hstack=4 [top]";
    graph += row[1] + "hstack=4 [bottom]";
    graph += "[top] [bottom] vstack";
    return graph.join("; ");
}

// CIE L*a*b* of an sRGB colour, by D65.
std::array<double, 3> labOf(QColor colour) {
    // Undoes the sRGB transfer curve: below 0.04045 it is linear, above it a 2.4 power.
    const auto linear = [](int level) {
        const double v = level / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(colour.red()), g = linear(colour.green()), b = linear(colour.blue());
    // XYZ divided by the D65 white point, so white comes out as (1, 1, 1).
    const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047,
                           0.2126 * r + 0.7152 * g + 0.0722 * b,
                           (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
    double f[3];
    for (int i = 0; i < 3; ++i) {
        // Above (6/29)³ = 216/24389 a cube root, below it the linear segment of the Lab function.
        f[i] = xyz[i] > 216.0 / 24389 ? std::cbrt(xyz[i]) : (24389.0 / 27 * xyz[i] + 16) / 116;
    }
    // White gives f = 1 in every channel, so L* = 100 and a* = b* = 0.
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

// ΔE76 is the plain Euclidean distance between two Lab colours.
double deltaE(QColor a, QColor b) {
    const auto p = labOf(a), q = labOf(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

TEST(VideoColoursTest, HdrClipsShowInTheToneOfTheirSdrWhite) {
    SORVELA_REQUIRE_FFMPEG();
    // As phones record (HLG) and some cameras (PQ): BT.2020 at 10 bits, the patches' white
    // at the 203 cd/m² where HDR puts SDR white.
    const char* transfers[] = {"arib-std-b67", "smpte2084"};
    QTemporaryDir clips;
    for (const char* transfer : transfers) {
        SCOPED_TRACE(transfer);
        const QString clip = clips.filePath(QStringLiteral("%1.mp4").arg(transfer));
        // Turns the full-range sRGB patches into 10-bit limited-range BT.2020 with the chosen
        // transfer, mapping SDR white to a nominal 203 cd/m².
        const QString toHdr = QStringLiteral(
                                  "format=gbrp,zscale=tin=iec61966-2-1:pin=bt709:min=gbr:rin=full:"
                                  "t=%1:p=bt2020:m=bt2020nc:r=limited:npl=203,format=yuv420p10le")
                                  .arg(transfer);
        // The stream's tags state the same primaries, transfer, matrix and range the pixels were
        // made in, so the reader can undo them.
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", patchGraph(), "-vf", toHdr, "-c:v",
                                     "libx265", "-x265-params", "log-level=error",
                                     "-color_primaries", "bt2020", "-color_trc", transfer,
                                     "-colorspace", "bt2020nc", "-color_range", "tv", clip}))
            << "ffmpeg could not make the clip";
        const test::VideoRead read = test::readVideo(clip);
        ASSERT_TRUE(read.opened && !read.pictures.isEmpty()) << "no first picture";
        const QImage& first = read.pictures.first();
        // The picture must come out at the grid's full size, 320 × 240, so patch positions hold.
        ASSERT_EQ(first.size(), QSize(4 * patchSize.width(), 2 * patchSize.height()));
        double total = 0;
        for (int at = 0; at < int(std::size(patches)); ++at) {
            // Patch `at` lies in column at % 4 and row at / 4; adding 40 and 60 samples its
            // centre.
            const QColor shown = first.pixelColor((at % 4) * patchSize.width() + 40,
                                                  (at / 4) * patchSize.height() + 60);
            SCOPED_TRACE(describe(shown) + " for " + describe(patches[at]));
            total += deltaE(shown, patches[at]);
            // Patch 0 is the near-black 0x101010.
            if (at == 0) {
                // Black stays black, not the grey of a picture taken for SDR.
                EXPECT_LE(std::max({shown.red(), shown.green(), shown.blue()}), 0x24);
            }
        }
        // Single patches may stray; the mean ΔE over all eight must stay within 10.
        EXPECT_LE(total / std::size(patches), 10.0) << "mean ΔE76";
    }
}

}  // namespace
