// A video keeps a few pictures decoded and converted ahead of its clock, from before it
// is played, so that play moves the picture at once and an uneven decoder is not seen;
// at 4K they stay within the video budget, fewer of them the larger they are shown.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/video/VideoFrameBudget.h"
#include "platform/video/VideoPlayback.h"
#include "support/GeneratedVideo.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

TEST(PicturesAheadTest, A4kPhoneVideoHasPicturesReadyBeforePlayWithinTheBudget) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    test::FlatClip clip;  // a phone's 4K: HEVC of 10 bits
    clip.size = {3840, 2160};
    clip.frames = 10;
    clip.coding = {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"};
    clip.pixelFormat = "yuv420p10le";
    const QString path = dir.filePath("phone.mp4");
    ASSERT_TRUE(test::makeFlatClip(path, clip));

    struct Case {
        QSize shown;
        int ahead;  // at least
    };
    const Case cases[] = {
        {{640, 360}, 4},
        // Each converted picture as large as a decoded one: the budget leaves room for two.
        {{3840, 2160}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.width());
        std::atomic<bool> opened{false};
        VideoPlayback::Observer observer;
        observer.opened = [&](const VideoPlayback::Facts&) { opened = true; };
        const auto playback =
            VideoPlayback::start(path, c.shown, std::nullopt, std::move(observer));
        ASSERT_TRUE(test::waitUntil([&] { return opened.load(); }, 15000));
        EXPECT_TRUE(test::waitUntil([&] { return playback->picturesAhead() >= c.ahead; }, 15000))
            << playback->picturesAhead() << " pictures ahead";
        EXPECT_LE(VideoFrameBudget::heldBytes(), VideoFrameBudget::totalBytes);
        playback->stop();
        ASSERT_TRUE(test::waitUntil([] { return VideoPlayback::running() == 0; }, 15000));
    }
}

}  // namespace
}  // namespace sorvela
