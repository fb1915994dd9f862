#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/MediaBackend.h"
#include "platform/VideoRotation.h"
#include "support/TestSupport.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/VideoFrameView.h"

using namespace sorvela;
using sorvela::test::waitUntil;

namespace {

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
