// No video file takes the app past its memory: a stream whose pictures pass the largest
// any level of H.264 or HEVC allows, or in a codec no camera records, is refused before
// its pictures are decoded, however small the file and whatever its container says, and
// shows what an unreadable video shows. Each video is shown and played by the loupe's player in a process of its own,
// whose peak memory is measured.
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

#include "support/ChildProcess.h"
#include "support/GeneratedVideo.h"
#include "support/TestSupport.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/VideoPlayer.h"

namespace sorvela {
namespace {

using test::FlatClip;
using test::VideoCoding;

// The exit code of a child that showed and played a video: a mark no crash or sanitizer
// shares, and whether a picture was shown.
constexpr int shownMark = 64;
constexpr int pictureShown = 1;

const bool registered =
    test::registerChildWork("show-and-play-video", [](const QStringList& arguments) {
        LoupeVideoPlayer player;
        player.resize(640, 480);
        player.show();
        player.setUrl(arguments.value(0));
        const auto opened = [&] {
            return player.player()->status() != VideoPlayer::Status::opening;
        };
        if (!test::waitUntil(opened, 60'000)) {
            return 2;
        }
        if (player.player()->status() == VideoPlayer::Status::failed) {
            return shownMark;
        }
        player.playButton()->click();
        if (!test::waitUntil([&] { return !player.player()->isPlaying(); }, 60'000)) {
            return 3;
        }
        return shownMark | pictureShown;
    });

struct Coding {
    QStringList options;
    QString pixelFormat;
};

FlatClip smallClip(const Coding& coding) {
    FlatClip clip;
    clip.size = {64, 64};
    clip.frames = 3;
    clip.coding = coding.options;
    clip.pixelFormat = coding.pixelFormat;
    return clip;
}

const Coding hevc420{{"-c:v", "libx265", "-x265-params", "log-level=error"}, "yuv420p"};
const Coding hevc444{{"-c:v", "libx265", "-x265-params", "log-level=error"}, "yuv444p12le"};
const Coding h264{{"-c:v", "libx264"}, "yuv420p"};
const Coding mjpeg{{"-c:v", "mjpeg"}, "yuvj422p"};
const Coding prores4444{{"-c:v", "prores_ks", "-profile:v", "4"}, "yuva444p10le"};

struct Case {
    const char* name;
    const char* file;
    std::function<bool(const QString& path)> make;
    // Whether a picture is shown; none where that depends on how far the budget goes.
    std::optional<bool> shows;
    // Whether the pictures after the first are larger, and refused.
    bool laterRefused = false;
};

bool declaring(const QString& path, VideoCoding coding, const Coding& clipCoding, QSize size) {
    return test::makeClipDeclaring(path, coding, smallClip(clipCoding), size);
}

// A clip of 64 × 64 pixels of `coding` whose every picture's own header but the first
// `kept` declares `size`.
bool patched(const QString& path, const Coding& coding,
             QByteArray (*declaring)(QByteArray, QSize, QSize, int), QSize size, int kept = 0) {
    if (!test::makeFlatClip(path, smallClip(coding))) {
        return false;
    }
    test::writeFile(path, declaring(test::readFile(path), {64, 64}, size, kept));
    return true;
}

// MPEG-2 of three pictures of 64 × 64, then of 8176 × 4352 (the largest its encoder
// makes), in a transport stream, which states no size: its decoder meets the larger
// sequence header mid-stream.
bool mpeg2Growing(const QString& path) {
    const auto pictures = [&](QSize size, int frames, const QString& elementary) {
        return test::runFfmpeg({"-f", "lavfi", "-i",
                                QStringLiteral("color=0x336699:s=%1x%2:r=10:d=%3")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(frames / 10.0),
                                "-c:v", "mpeg2video", "-f", "mpeg2video", elementary});
    };
    const QString small = path + ".small.m2v";
    const QString large = path + ".large.m2v";
    if (!pictures({64, 64}, 3, small) || !pictures({8176, 4352}, 2, large)) {
        return false;
    }
    test::writeFile(path + ".m2v", test::readFile(small) + test::readFile(large));
    return test::runFfmpeg({"-fflags", "+genpts", "-r", "10", "-i", path + ".m2v", "-c", "copy",
                            "-f", "mpegts", path});
}

const Case cases[] = {
    // What showing and playing any video costs the test program.
    {"HEVC 64 x 64", "hevc_64.mp4",
     [](const QString& path) { return test::makeFlatClip(path, smallClip(hevc420)); }, true},
    {"HEVC 8192 x 8192", "hevc_8192.mp4",
     [](const QString& path) {
         return declaring(path, VideoCoding::hevc, hevc420, {8192, 8192});
     },
     false},
    {"HEVC 16128 x 16128, 4:4:4 12-bit", "hevc_16128_444.mp4",
     [](const QString& path) {
         return declaring(path, VideoCoding::hevc, hevc444, {16128, 16128});
     },
     false},
    {"H.264 16128 x 16128", "h264_16128.mp4",
     [](const QString& path) {
         return declaring(path, VideoCoding::h264, h264, {16128, 16128});
     },
     false},
    {"HEVC 16128 x 16128, 4:4:4 12-bit, its container stating 640 x 360", "hevc_claiming_640.mp4",
     [](const QString& path) {
         if (!declaring(path, VideoCoding::hevc, hevc444, {16128, 16128})) {
             return false;
         }
         test::writeFile(path, test::withContainerStating(test::readFile(path), {640, 360}));
         return true;
     },
     false},
    {"Motion JPEG 12000 x 12000", "mjpeg_12000.avi",
     [](const QString& path) {
         return patched(path, mjpeg, test::withJpegFramesDeclaring, {12000, 12000});
     },
     false},
    {"ProRes 4444 8192 x 8192", "prores_8192.mov",
     [](const QString& path) {
         return patched(path, prores4444, test::withProResFramesDeclaring, {8192, 8192});
     },
     false},
    // A decoder's threads are sized by the largest picture its stream may reach: a small
    // first picture does not open the way for larger ones.
    {"Motion JPEG 64 x 64, then 8192 x 4352", "mjpeg_64_then_8192.avi",
     [](const QString& path) {
         return patched(path, mjpeg, test::withJpegFramesDeclaring, {8192, 4352}, 1);
     },
     true, true},
    {"ProRes 4444 64 x 64, then 8192 x 4352", "prores_64_then_8192.mov",
     [](const QString& path) {
         return patched(path, prores4444, test::withProResFramesDeclaring, {8192, 4352}, 1);
     },
     true, true},
    {"MPEG-2 64 x 64, then 8176 x 4352", "mpeg2_64_then_8176.mts", mpeg2Growing, true, true},
    // Codecs no camera records are not decoded.
    {"JPEG 2000", "jpeg2000.mov",
     [](const QString& path) {
         return test::makeFlatClip(path, smallClip({{"-c:v", "jpeg2000"}, "yuv444p"}));
     },
     false},
    {"PNG", "png.mov",
     [](const QString& path) {
         return test::makeFlatClip(path, smallClip({{"-c:v", "png"}, "rgb24"}));
     },
     false},
    // Pictures within the limit, as many as a decoder may be asked to hold: they are held
    // only as far as the budget for them goes.
    {"HEVC 8192 x 4352, sixteen pictures held and reordered", "hevc_8192x4352_held.mp4",
     [](const QString& path) {
         FlatClip clip = smallClip(hevc420);
         clip.frames = 24;
         return test::makeClipDeclaring(path, VideoCoding::hevc, clip, {8192, 4352}, 15);
     },
     std::nullopt},
    // The largest picture HEVC allows is shown; one a row of blocks larger is not.
    {"HEVC 8192 x 4352", "hevc_8192x4352.mp4",
     [](const QString& path) {
         return declaring(path, VideoCoding::hevc, hevc420, {8192, 4352});
     },
     true},
    {"HEVC 8192 x 4368", "hevc_8192x4368.mp4",
     [](const QString& path) {
         return declaring(path, VideoCoding::hevc, hevc420, {8192, 4368});
     },
     false},
};

// A refused stream costs next to nothing: what the test program holds for a small video,
// and a little more. Decoding any of these streams' declared pictures takes from 1.4 GB
// in the app without a bound.
constexpr qint64 refusalCost = 64LL << 20;
// The largest picture allowed, decoded and played, keeps the test program, under the
// sanitizers, within what the app must keep to.
constexpr qint64 memoryCeiling = 1024LL << 20;

TEST(VideoBoundsTest, StreamsPastTheLargestPictureAreRefusedWithinBoundedMemory) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make(dir.filePath(c.file))) << "could not make " << c.name;
    }
    // A few at a time: each may hold some hundred megabytes.
    constexpr size_t atOnce = 4;
    qint64 smallVideoPeak = 0;
    for (size_t first = 0; first < std::size(cases); first += atOnce) {
        std::vector<pid_t> children;
        for (size_t i = first; i < std::min(first + atOnce, std::size(cases)); ++i) {
            children.push_back(
                test::startChild("show-and-play-video", {dir.filePath(cases[i].file)}));
        }
        for (size_t i = first; i < first + children.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const pid_t child = children[i - first];
            ASSERT_GE(child, 0);
            const auto end = test::waitForChild(child, std::chrono::seconds(120 * test::slowdown));
            ASSERT_TRUE(end.has_value()) << "the player did not settle";
            ASSERT_EQ(end->exitCode & ~pictureShown, shownMark) << "exit code " << end->exitCode;
            if (c.shows) {
                EXPECT_EQ(bool(end->exitCode & pictureShown), *c.shows);
            }
            const qint64 peak = end->peakResidentBytes;
            if (i == 0) {
                smallVideoPeak = peak;
            }
            const bool refused = c.shows == false || c.laterRefused;
            EXPECT_LT(peak, refused ? smallVideoPeak + refusalCost : memoryCeiling)
                << "peak " << (peak >> 20) << " MiB, against " << (smallVideoPeak >> 20)
                << " MiB for a small video";
        }
    }
}

}  // namespace
}  // namespace sorvela
