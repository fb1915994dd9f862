// Camera videos in every pixel format cameras, phones and recorders write show in the
// loupe in their true colours: the first picture, shown before playing, and every picture
// while playing. The clips are flat, made by ffmpeg, and stated in their streams' own
// matrix and range (or in none, as players take such streams).
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "support/GeneratedVideo.h"
#include "support/TestSupport.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/VideoFrameView.h"
#include "views/loupe/VideoPlayer.h"

using namespace sorvela;
using sorvela::test::FlatClip;
using sorvela::test::waitUntil;

namespace {

// Rounding to 8 bits, and dithering deeper samples to 8 bits.
constexpr int tolerance = 2;

struct Format {
    const char* name;
    const char* file;
    FlatClip clip;
};

struct Coding {
    QStringList options;
    QString pixelFormat;
};

Coding coding(const char* codec, const char* pixelFormat, QStringList more = {}) {
    QStringList options{"-c:v", codec};
    if (QByteArray(codec) == "libx265") {
        options += {"-x265-params", "log-level=error"};
    }
    return {options + more, pixelFormat};
}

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
    if (std::abs(colour.red() - clip.red()) <= tolerance &&
        std::abs(colour.green() - clip.green()) <= tolerance &&
        std::abs(colour.blue() - clip.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << describe(colour) << " where the clip is " << describe(clip);
}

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
    ASSERT_TRUE(test::makeFlatClips(made)) << "ffmpeg could not make the clips";
    LoupeVideoPlayer player;
    player.resize(480, 360);
    player.show();
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const QString clip = clips.filePath(format.file);
        const auto colour = test::referenceColour(clip, format.clip.matrix, format.clip.range);
        ASSERT_TRUE(colour.has_value()) << "ffmpeg cannot decode the clip";
        // Made from 0x336699; a colour further off is a clip made wrongly.
        ASSERT_LE(std::abs(colour->blue() - 0x99), 4) << describe(*colour);
        player.setUrl(clip);
        ASSERT_TRUE(waitUntil([&] { return !player.frameView()->frame().isNull(); }, 15000))
            << "no first picture";
        EXPECT_TRUE(isColour(centreOf(player.frameView()->frame()), *colour)) << "first picture";
        EXPECT_TRUE(isColour(centreOf(player.frameView()->grab().toImage()), *colour))
            << "first picture, as painted";
        // Four pictures, a tenth of a second each.
        EXPECT_NEAR(player.player()->duration(), 400, 50);

        QList<QImage> played;
        QObject::connect(player.player(), &VideoPlayer::frameChanged,
                         [&played](const QImage& frame) { played.append(frame); });
        player.playButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !player.player()->isPlaying(); }, 15000))
            << "it did not play to its end";
        EXPECT_FALSE(played.isEmpty()) << "no picture while playing";
        for (const QImage& frame : played) {
            EXPECT_TRUE(isColour(centreOf(frame), *colour)) << "while playing";
        }
    }
}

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
    const int small = player.frameView()->frame().width();

    // A larger view gets the paused picture again at its size.
    player.resize(800, 600);
    EXPECT_TRUE(waitUntil(
        [&] { return shownWhole() && player.frameView()->frame().width() > small; }, 15000));
}

}  // namespace
