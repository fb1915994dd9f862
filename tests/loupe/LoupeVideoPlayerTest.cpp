#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/MediaBackend.h"
#include "platform/VideoRotation.h"
#include "support/TestSupport.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/VideoFrameView.h"

using namespace sorvela;
using sorvela::test::waitUntil;

namespace {

#define REQUIRE_MEDIA_BACKEND()                                                  \
    do {                                                                         \
        chooseMediaBackend();                                                    \
        if (!QMediaPlayer().isAvailable()) {                                     \
            GTEST_SKIP() << "no Qt multimedia backend in this test environment"; \
        }                                                                        \
    } while (0)

// The part of the view that is not black: where the frame is painted.
QRect paintedArea(VideoFrameView* view) {
    const QImage shown = view->grab().toImage();
    QRect area;
    for (int y = 0; y < shown.height(); y += 2) {
        for (int x = 0; x < shown.width(); x += 2) {
            if (qGray(shown.pixel(x, y)) > 24) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

// Nothing of the file is playing where it could be heard.
bool silent(LoupeVideoPlayer& player) {
    if (player.player()->playbackState() == QMediaPlayer::PlayingState) {
        return false;
    }
    const auto others = player.findChildren<QMediaPlayer*>();
    return std::all_of(others.begin(), others.end(), [](QMediaPlayer* other) {
        return other->audioOutput() == nullptr ||
               other->playbackState() != QMediaPlayer::PlayingState;
    });
}

TEST(LoupeVideoPlayerTest, ACameraVideoWaitsPausedPlaysOnRequestAndPausesWhenHidden) {
    QString video;
    SORVELA_REQUIRE_TESTDATA("video/apple_iphone6_gps_rot90.mov", video);
    chooseMediaBackend();

    LoupeVideoPlayer player;
    player.resize(640, 480);
    player.show();
    player.setUrl(video);
    ASSERT_TRUE(waitUntil([&] { return player.player()->duration() > 0; }, 15000))
        << "the media backend could not open the video";
    EXPECT_NE(player.player()->playbackState(), QMediaPlayer::PlayingState) << "no autoplay";
    EXPECT_TRUE(player.playButton()->isEnabled());
    EXPECT_TRUE(player.timeLabel()->text().startsWith("0:00 / 0:0"));
    EXPECT_EQ(player.positionSlider()->maximum(), player.player()->duration());

    player.playButton()->click();
    ASSERT_TRUE(waitUntil([&] { return player.player()->position() > 300; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return !player.frameView()->frame().isNull(); }, 5000));

    player.hide();
    EXPECT_EQ(player.player()->playbackState(), QMediaPlayer::PausedState);
    EXPECT_FALSE(player.frameView()->frame().isNull()) << "the paused frame stays";

    // The next video gets a new player, paused.
    QMediaPlayer* first = player.player();
    QString next;
    SORVELA_REQUIRE_TESTDATA("video/h264_640x360_13s.mov", next);
    player.show();
    player.setUrl(next);
    EXPECT_NE(player.player(), first);
    ASSERT_TRUE(waitUntil([&] { return player.player()->duration() > 0; }, 15000));
    EXPECT_NE(player.player()->playbackState(), QMediaPlayer::PlayingState);
}

TEST(LoupeVideoPlayerTest, EachVideoShowsItsFirstFrameSilentlyBeforeItIsPlayed) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("video", folder);
    REQUIRE_MEDIA_BACKEND();
    struct Step {
        const char* file;
        QSize frame;
        int rotation;
        bool showsUpright;
    };
    // Stepping on and back again: each video's own frame, never the one before it.
    const Step steps[] = {
        {"h264_640x360_13s.mov", {640, 360}, 0, false},
        {"apple_iphone6_gps_rot90.mov", {568, 320}, 90, true},
        {"h264_640x360_13s.mov", {640, 360}, 0, false},
        {"hevc_216x384_short.mp4", {216, 384}, 0, true},
    };

    LoupeVideoPlayer player;
    player.resize(640, 480);
    player.show();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        player.setUrl(folder + '/' + step.file);
        EXPECT_TRUE(player.frameView()->frame().isNull());
        ASSERT_TRUE(waitUntil(
            [&] {
                return player.frameView()->frame().size() == step.frame &&
                       player.frameView()->rotation() == step.rotation;
            },
            15000))
            << "no first frame; shown: " << player.frameView()->frame().width() << "x"
            << player.frameView()->frame().height();
        const QRect painted = paintedArea(player.frameView());
        EXPECT_FALSE(painted.isEmpty()) << "the frame is painted, not a black area";
        EXPECT_EQ(painted.height() > painted.width(), step.showsUpright);

        EXPECT_TRUE(silent(player));
        EXPECT_EQ(player.player()->position(), 0);
        EXPECT_EQ(player.playButton()->toolTip(), "Play");
        EXPECT_TRUE(player.timeLabel()->text().startsWith("0:00 / "));
    }
}

TEST(LoupeVideoPlayerTest, AVideoThatCannotBeDecodedStaysBlackAndTheNextOneShows) {
    QString sample;
    SORVELA_REQUIRE_TESTDATA("video/hevc_216x384_short.mp4", sample);
    REQUIRE_MEDIA_BACKEND();
    QTemporaryDir dir;
    // Its boxes are whole, but every frame's data is zeros.
    QByteArray zeroed = test::readFile(sample);
    const qsizetype data = zeroed.indexOf("mdat") + 4;
    const qsizetype index = zeroed.indexOf("moov") - 4;
    ASSERT_TRUE(data > 4 && index > data);
    zeroed.replace(data, index - data, QByteArray(index - data, '\0'));
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"empty.mov", {}},
        {"text.mov", "not a video at all"},
        {"zeroed.mp4", zeroed},
    };

    LoupeVideoPlayer player;
    player.resize(640, 480);
    player.show();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        test::writeFile(dir.filePath(file.name), file.bytes);
        player.setUrl(dir.filePath(file.name));
        // Whatever tried to read a frame lets the file go.
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto players = player.findChildren<QMediaPlayer*>();
                return std::all_of(players.begin(), players.end(), [](QMediaPlayer* each) {
                    return each->playbackState() == QMediaPlayer::StoppedState;
                });
            },
            15000));
        EXPECT_TRUE(player.frameView()->frame().isNull());
        EXPECT_TRUE(silent(player));
    }
    player.setUrl(sample);
    EXPECT_TRUE(waitUntil([&] { return !player.frameView()->frame().isNull(); }, 15000));
}

TEST(LoupeVideoPlayerTest, PhoneVideosAreTurnedAsTheirFilesSay) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("video", folder);
    EXPECT_EQ(videoRotation(folder + "/apple_iphone6_gps_rot90.mov"), 90);
    EXPECT_EQ(videoRotation(folder + "/gps_rot90_1080p.mp4"), 90);
    EXPECT_EQ(videoRotation(folder + "/h264_640x360_13s.mov"), 0);
    EXPECT_EQ(videoRotation(folder + "/hevc_216x384_short.mp4"), 0);
    EXPECT_EQ(videoRotation(folder + "/missing.mov"), 0);

    LoupeVideoPlayer player;
    player.setUrl(folder + "/apple_iphone6_gps_rot90.mov");
    EXPECT_TRUE(waitUntil([&] { return player.frameView()->rotation() == 90; }));
}

TEST(LoupeVideoPlayerTest, TimeTextShowsMinutesAndHoursWhenNeeded) {
    EXPECT_EQ(LoupeVideoPlayer::timeText(0, 13'000), "0:00 / 0:13");
    EXPECT_EQ(LoupeVideoPlayer::timeText(65'400, 750'000), "1:05 / 12:30");
    EXPECT_EQ(LoupeVideoPlayer::timeText(61'000, 3'700'000), "0:01:01 / 1:01:40");
}

}  // namespace
