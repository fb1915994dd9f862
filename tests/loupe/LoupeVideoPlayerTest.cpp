/*
 * Drives LoupeVideoPlayer through sample videos, broken files and clips generated with ffmpeg.
 * Each test sets a URL, waits on the VideoPlayer behind it and its VideoFrameView, and checks the
 * status, frame, rotation, time label and slider. Opening must neither block the caller nor start
 * playing, stepping to another URL replaces the player and empties the frame, and moving the
 * slider seeks whether paused or playing. VideoPlayback::running() serves as the count of live
 * readers, to see that failed or abandoned opens end. The helpers at the top measure the painted
 * area, wait for readers to end and compute the fitted picture size.
 */
#include <QLabel>
#include <QThread>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/video/VideoPlayback.h"
#include "support/GeneratedVideo.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/SoundOutput.h"
#include "views/loupe/VideoFrameView.h"
#include "views/loupe/VideoPlayer.h"

using namespace sorvela;
using sorvela::test::waitUntil;

namespace {

// The part of the view that is not black: where the frame is painted.
QRect paintedArea(VideoFrameView* view) {
    // Grabs the widget as painted and scans every second pixel in both directions. Each pixel with
    // a grey level above 24 grows the bounding rectangle, which stays empty when every sampled
    // pixel is dark.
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

// Playbacks of earlier tests end by themselves once their players are gone.
bool noPlaybackRuns() {
    // VideoPlayback::running() counts every live playback, not only this test's, so this waits up
    // to 15 s for the count to reach zero.
    return waitUntil([] { return VideoPlayback::running() == 0; }, 15000);
}

bool settled(const LoupeVideoPlayer& player) {
    // Settled means the player has left the opening status, whether it opened or failed.
    return player.player()->status() != VideoPlayer::Status::opening;
}

// The size a video's pictures are converted to in `view`: their own, fitted into the
// view (turned as the video is), never enlarged.
QSize fittedInto(QSize picture, VideoFrameView* view, int rotation) {
    // A turned video is fitted into the transposed box. For example, 1920 by 1080 at 90 degrees in
    // a 640 by 480 view is fitted into 480 by 640 and scaled to 480 by 270, while 216 by 384 fits
    // unchanged.
    const QSize box = rotation % 180 == 0 ? view->size() : view->size().transposed();
    return picture.width() <= box.width() && picture.height() <= box.height()
               ? picture
               : picture.scaled(box, Qt::KeepAspectRatio);
}

TEST(LoupeVideoPlayerTest, ACameraVideoWaitsPausedPlaysOnRequestAndPausesWhenHidden) {
    QString video;
    SORVELA_REQUIRE_TESTDATA("video/apple_iphone6_gps_rot90.mov", video);

    LoupeVideoPlayer player;
    player.resize(640, 480);
    player.show();
    player.setUrl(video);
    ASSERT_TRUE(waitUntil([&] { return player.player()->duration() > 0; }, 15000))
        << "the video could not be opened";
    EXPECT_FALSE(player.player()->isPlaying()) << "no autoplay";
    EXPECT_TRUE(player.playButton()->isEnabled());
    // This prefix matches only while the duration shows as under ten seconds.
    EXPECT_TRUE(player.timeLabel()->text().startsWith("0:00 / 0:0"));
    // The slider's range is the duration itself, in milliseconds, as timeText takes them.
    EXPECT_EQ(player.positionSlider()->maximum(), player.player()->duration());

    player.playButton()->click();
    EXPECT_EQ(player.playButton()->toolTip(), "Pause");
    // Passing 300 ms shows that the position advances while playing.
    ASSERT_TRUE(waitUntil([&] { return player.player()->position() > 300; }, 15000));
    EXPECT_FALSE(player.frameView()->frame().isNull());

    player.hide();
    EXPECT_FALSE(player.player()->isPlaying());
    EXPECT_FALSE(player.frameView()->frame().isNull()) << "the paused frame stays";

    // The next video gets a new player, paused.
    VideoPlayer* first = player.player();
    QString next;
    SORVELA_REQUIRE_TESTDATA("video/h264_640x360_13s.mov", next);
    player.show();
    player.setUrl(next);
    // A different VideoPlayer object stands behind the new URL.
    EXPECT_NE(player.player(), first);
    ASSERT_TRUE(waitUntil([&] { return player.player()->duration() > 0; }, 15000));
    EXPECT_FALSE(player.player()->isPlaying());
}

TEST(LoupeVideoPlayerTest, EachVideoShowsItsFirstFrameSilentlyBeforeItIsPlayed) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("video", folder);
    struct Step {
        const char* file;
        QSize picture;
        int rotation;
        bool showsUpright;
    };
    // Stepping on and back again: each video's own frame, never the one before it.
    const Step steps[] = {
        {"h264_640x360_13s.mov", {640, 360}, 0, false},
        {"apple_iphone6_gps_rot90.mov", {568, 320}, 90, true},
        {"h264_640x360_13s.mov", {640, 360}, 0, false},
        {"hevc_216x384_short.mp4", {216, 384}, 0, true},
        {"gps_rot90_1080p.mp4", {1920, 1080}, 90, true},
    };

    LoupeVideoPlayer player;
    player.resize(640, 480);
    player.show();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        player.setUrl(folder + '/' + step.file);
        // The frame is empty right after setUrl, so any frame seen later belongs to this video and
        // not to the previous step's.
        EXPECT_TRUE(player.frameView()->frame().isNull());
        // Converted at the size it is shown, not at the video's own.
        const QSize expected = fittedInto(step.picture, player.frameView(), step.rotation);
        ASSERT_TRUE(waitUntil(
            [&] {
                return player.frameView()->frame().size() == expected &&
                       player.frameView()->rotation() == step.rotation;
            },
            15000))
            << "no first frame of " << expected.width() << "x" << expected.height()
            << "; shown: " << player.frameView()->frame().width() << "x"
            << player.frameView()->frame().height();
        const QRect painted = paintedArea(player.frameView());
        EXPECT_FALSE(painted.isEmpty()) << "the frame is painted, not a black area";
        // The painted area is taller than wide exactly for the turned videos and the portrait one;
        // the 640 by 360 clip stays wide.
        EXPECT_EQ(painted.height() > painted.width(), step.showsUpright);

        EXPECT_FALSE(player.player()->isPlaying());
        EXPECT_EQ(player.player()->position(), 0);
        EXPECT_EQ(player.playButton()->toolTip(), "Play");
        EXPECT_TRUE(player.timeLabel()->text().startsWith("0:00 / "));
    }
}

TEST(LoupeVideoPlayerTest, AVideoThatCannotBeDecodedStaysBlackAndTheNextOneShows) {
    QString sample;
    SORVELA_REQUIRE_TESTDATA("video/hevc_216x384_short.mp4", sample);
    QTemporaryDir dir;
    // Its boxes are whole, but every frame's data is zeros.
    QByteArray zeroed = test::readFile(sample);
    // The zeroed range runs from just after the mdat tag to the four bytes before the moov tag,
    // which hold that box's size. The assert checks that both tags were found with mdat first.
    const qsizetype data = zeroed.indexOf("mdat") + 4;
    const qsizetype index = zeroed.indexOf("moov") - 4;
    ASSERT_TRUE(data > 4 && index > data);
    // The replacement has the same length, so every offset in the index still points where it did.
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
        ASSERT_TRUE(waitUntil([&] { return settled(player); }, 15000));
        EXPECT_EQ(player.player()->status(), VideoPlayer::Status::failed);
        // Whatever tried to read a frame lets the file go.
        EXPECT_TRUE(noPlaybackRuns());
        EXPECT_TRUE(player.frameView()->frame().isNull());
        EXPECT_FALSE(player.playButton()->isEnabled());
        // With nothing opened, both the position and the duration read zero.
        EXPECT_EQ(player.timeLabel()->text(), "0:00 / 0:00");
    }
    player.setUrl(sample);
    EXPECT_TRUE(waitUntil([&] { return !player.frameView()->frame().isNull(); }, 15000));
}

TEST(LoupeVideoPlayerTest, PhoneVideosAreTurnedAsTheirFilesSay) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("video", folder);
    const struct {
        const char* file;
        int rotation;
    } videos[] = {
        {"apple_iphone6_gps_rot90.mov", 90},
        {"gps_rot90_1080p.mp4", 90},
        {"h264_640x360_13s.mov", 0},
        {"hevc_216x384_short.mp4", 0},
        {"missing.mov", 0},
    };
    // This player is never shown, so rotation is read from each file without any painting.
    // missing.mov does not exist, yet it must still settle and report no rotation.
    LoupeVideoPlayer player;
    for (const auto& video : videos) {
        SCOPED_TRACE(video.file);
        player.setUrl(folder + '/' + video.file);
        ASSERT_TRUE(waitUntil([&] { return settled(player); }, 15000));
        EXPECT_EQ(player.player()->rotation(), video.rotation);
        EXPECT_EQ(player.frameView()->rotation(), video.rotation);
    }
}

TEST(LoupeVideoPlayerTest, AVideoThatDoesNotOpenHoldsUpNeitherTheViewNorTheNextOne) {
    QString sample;
    SORVELA_REQUIRE_TESTDATA("video/hevc_216x384_short.mp4", sample);
    // Opening a held file waits until the test lets go, as reading a card that does not
    // answer waits.
    QTemporaryDir dir;
    test::HeldFile stuck(dir.filePath("stuck.mov"), "not a movie");
    ASSERT_TRUE(stuck.isHeld()) << stuck.error().toStdString();
    // Releases the file only if a reader is blocked opening it, and reports whether it did, so
    // waiting on this lambda polls until the open is reached.
    const auto letGo = [&] {
        const bool opening = stuck.hasOpener();
        if (opening) {
            stuck.letGo();
        }
        return opening;
    };
    ASSERT_TRUE(noPlaybackRuns());
    // Should the view wait for the file, this frees it, so that the test fails rather
    // than hangs.
    std::mutex mutex;
    std::condition_variable returned;
    bool viewReturned = false;
    bool freedByWatchdog = false;
    // Waits up to ten seconds, scaled by the slowdown, for the main thread to come back from
    // setUrl. If it has not, the watchdog frees the file so that setUrl can return and the test
    // reports it.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(10 * test::slowdown),
                               [&] { return viewReturned; })) {
            freedByWatchdog = letGo();
        }
    });

    LoupeVideoPlayer player;
    player.resize(640, 480);
    player.show();
    player.setUrl(stuck.path());
    // Read right after setUrl returns: the held file cannot have opened yet, so the status must
    // still be opening.
    const VideoPlayer::Status opening = player.player()->status();
    // Stepping on while it still waits.
    player.setUrl(sample);
    {
        // The flag is set under the mutex before the notify, so the watchdog's predicate cannot
        // miss it; the join ensures freedByWatchdog is fully written before it is read.
        std::lock_guard lock(mutex);
        viewReturned = true;
    }
    returned.notify_all();
    watchdog.join();
    EXPECT_FALSE(freedByWatchdog) << "the view waited for the file to open";
    EXPECT_EQ(opening, VideoPlayer::Status::opening);
    EXPECT_TRUE(waitUntil([&] { return !player.frameView()->frame().isNull(); }, 15000));
    // One playback is for the sample and one is still blocked on the held file.
    EXPECT_EQ(VideoPlayback::running(), 2) << "the stuck reader is still waiting";
    // Once the file opens, the reader left behind ends by itself.
    ASSERT_TRUE(waitUntil(letGo, 15000));
    EXPECT_TRUE(waitUntil([] { return VideoPlayback::running() == 1; }, 15000));
}

TEST(LoupeVideoPlayerTest, MovingThePositionShowsThePictureThereWhilePaused) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    // Two seconds: the first blue, the second red.
    test::FlatClip clip;
    // There is a key picture every five pictures; twenty pictures over the two seconds make ten a
    // second.
    clip.coding = {"-c:v", "libx264", "-g", "5"};
    clip.frames = 20;
    clip.laterColour = "0x993333";
    LoupeVideoPlayer player;
    player.resize(480, 360);
    player.show();
    // A QuickTime movie finds its pictures in its index, a transport stream by searching.
    for (const char* name : {"two.mov", "two.mts"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::makeFlatClip(dir.filePath(name), clip));
        player.setUrl(dir.filePath(name));
        const auto centre = [&] {
            const QImage frame = player.frameView()->frame();
            return frame.isNull() ? QColor()
                                  : frame.pixelColor(frame.width() / 2, frame.height() / 2);
        };
        ASSERT_TRUE(waitUntil([&] { return centre().blue() > 120; }, 15000)) << "no blue first";
        QSlider* slider = player.positionSlider();
        ASSERT_EQ(slider->maximum(), 2000);
        // Pressing, moving and releasing the handle stands for a drag that ends at 1500 ms.
        slider->setSliderDown(true);
        slider->setSliderPosition(1500);
        slider->setSliderDown(false);
        EXPECT_TRUE(waitUntil([&] { return centre().red() > 120; }, 15000)) << "no red after";
        EXPECT_FALSE(player.player()->isPlaying());
        // 1500 ms shows as 0:01, counting whole seconds only, against 2000 ms shown as 0:02.
        EXPECT_EQ(player.timeLabel()->text(), "0:01 / 0:02");
        slider->setSliderDown(true);
        slider->setSliderPosition(200);
        slider->setSliderDown(false);
        EXPECT_TRUE(waitUntil([&] { return centre().blue() > 120; }, 15000)) << "no blue again";
    }
}

// The number of the picture shown, as its clip painted it; -1 while none can be read.
int shownPicture(const LoupeVideoPlayer& player) {
    return test::shownNumber(player.frameView()->frame()).value_or(-1);
}

// The picture whose time holds `positionMs`, 25 pictures a second.
int pictureAt(qint64 positionMs) {
    // For example, 9970 ms is picture 249 and 10030 ms is picture 250, which is the key picture at
    // ten seconds in the clips with an interval of 250.
    return int(positionMs * 25 / 1000);
}

bool showsPictureNear(const LoupeVideoPlayer& player, int picture) {
    return waitUntil(
        [&] {
            const int shown = shownPicture(player);
            // Allows one picture either way around the expected number.
            return shown >= 0 && std::abs(shown - picture) <= 1;
        },
        15000);
}

TEST(LoupeVideoPlayerTest, MovingThePositionShowsThePictureOfThatTimeWhereverKeyPicturesAre) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    const struct {
        const char* name;
        int keyInterval;  // pictures: 2 s and 10 s
    } clips[] = {
        {"two.mp4", 50},  {"two.mov", 50},  {"two.mts", 50},
        {"ten.mp4", 250}, {"ten.mov", 250}, {"ten.mts", 250},
    };
    QList<std::pair<QString, test::NumberedClip>> made;
    for (const auto& clip : clips) {
        // Only the key interval is set; the clip's other fields keep their defaults.
        made.append({dir.filePath(clip.name), {.keyInterval = clip.keyInterval}});
    }
    ASSERT_TRUE(test::makeNumberedClips(made));
    // Between key pictures, just before and just after one, back to the first, the last.
    const qint64 targets[] = {3300, 9970, 10030, 7010, 430, 11990};

    LoupeVideoPlayer player;
    player.resize(480, 360);
    player.show();
    QSlider* slider = player.positionSlider();
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        player.setUrl(dir.filePath(clip.name));
        ASSERT_TRUE(showsPictureNear(player, 0));
        ASSERT_EQ(slider->maximum(), 12000);
        // 9970 and 10030 straddle picture 250, a key picture for both intervals. 11990 falls in
        // picture 299, the last of a clip whose slider ends at 12000.
        for (const qint64 target : targets) {
            SCOPED_TRACE(target);
            slider->setSliderDown(true);
            slider->setSliderPosition(int(target));
            slider->setSliderDown(false);
            EXPECT_TRUE(showsPictureNear(player, pictureAt(target)))
                << "shows picture " << shownPicture(player);
            // 40 ms is one picture at 25 pictures a second.
            EXPECT_NEAR(slider->value(), target, 40) << "the handle stays where it was put";
        }
    }
}

TEST(LoupeVideoPlayerTest, AClickOnTheTimelineGoesThereWhetherPausedOrPlaying) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    ASSERT_TRUE(test::makeNumberedClips({{path, {}}}));
    LoupeVideoPlayer player;
    player.resize(480, 360);
    player.show();
    player.setUrl(path);
    ASSERT_TRUE(showsPictureNear(player, 0));
    QSlider* slider = player.positionSlider();
    const auto clickAt = [&](double fraction) {
        QTest::mouseClick(slider, Qt::LeftButton, {},
                          QPoint(int(slider->width() * fraction), slider->height() / 2));
        // The click lands at a fraction of the track's width, and the value must be within a
        // twentieth of the range of that fraction; with a range of 12000, a click at 0.75 must
        // land within 600 of 9000.
        EXPECT_NEAR(slider->value(), fraction * slider->maximum(), slider->maximum() / 20)
            << "the handle goes where the track was clicked";
        // The expected picture is taken from where the handle landed, not from the fraction
        // clicked.
        return pictureAt(slider->value());
    };

    const int later = clickAt(0.75);
    EXPECT_TRUE(showsPictureNear(player, later)) << "shows picture " << shownPicture(player);
    EXPECT_FALSE(player.player()->isPlaying());

    player.playButton()->click();
    // Back, where playing on never goes.
    const int earlier = clickAt(0.25);
    EXPECT_TRUE(waitUntil(
        [&] {
            const int shown = shownPicture(player);
            // Playing on may advance up to 25 pictures past the target, but the shown picture must
            // not be more than one before it, which continued playback never reaches.
            return shown >= earlier - 1 && shown < earlier + 25;
        },
        15000))
        << "shows picture " << shownPicture(player);
    EXPECT_TRUE(player.player()->isPlaying());
}

TEST(LoupeVideoPlayerTest, TimeTextShowsMinutesAndHoursWhenNeeded) {
    // Under an hour the text is minutes and truncated seconds, so 65400 ms gives 1:05. With a
    // duration over an hour both times gain hours, so 61 s becomes 0:01:01.
    EXPECT_EQ(LoupeVideoPlayer::timeText(0, 13'000), "0:00 / 0:13");
    EXPECT_EQ(LoupeVideoPlayer::timeText(65'400, 750'000), "1:05 / 12:30");
    EXPECT_EQ(LoupeVideoPlayer::timeText(61'000, 3'700'000), "0:01:01 / 1:01:40");
}

}  // namespace

TEST(LoupeVideoPlayerTest, TheSoundDeviceIsMadeAndStartedOffTheWindowsThread) {
    SORVELA_REQUIRE_FFMPEG();
    ASSERT_TRUE(noPlaybackRuns());
    QTemporaryDir dir;
    test::FlatClip clip;
    clip.coding = {"-c:v", "libx264"};
    clip.sound = true;
    const QString path = dir.filePath("tone.mp4");
    ASSERT_TRUE(test::makeFlatClip(path, clip));

    // Whether or not this machine has a sound server, making the device may wait on one.
    // The format is asked first, as a player does.
    SoundOutput::deviceFormat();
    // A 320 by 240 playback with 48 kHz stereo float sound feeds the output.
    const auto playback = VideoPlayback::start(
        path, {320, 240}, SoundFormat{48000, 2, SoundFormat::Sample::float32}, {});
    {
        // The output is scoped so it is destroyed before the playback is stopped.
        SoundOutput output(playback);
        output.setPlaying(true);
        ASSERT_TRUE(waitUntil([&] { return output.deviceThread() != nullptr; }, 15000));
        // The thread the device was made on must not be this test's thread.
        EXPECT_NE(output.deviceThread(), QThread::currentThread());
        output.setPlaying(false);
    }
    playback->stop();
}
