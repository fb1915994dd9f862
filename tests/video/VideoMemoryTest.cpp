// Videos left give their decoded pictures back to the system: a card of large videos
// stepped through leaves the app no larger than it was.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <unistd.h>

#include "platform/video/VideoPlayback.h"
#include "support/GeneratedVideo.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

TEST(VideoMemoryTest, PlaybacksOfLargeVideosLeaveNoPicturesBehindOnceLeft) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps what is freed for itself";
#endif
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    test::FlatClip clip;
    clip.size = {3840, 2160};
    clip.coding = {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"};
    clip.pixelFormat = QStringLiteral("yuv420p10le");
    clip.frames = 20;
    const QString path = dir.filePath("clip.mp4");
    ASSERT_TRUE(test::makeFlatClip(path, clip));

    const qint64 before = residentBytes();
    // Each decoded to its end on threads of its own, as stepping through a card plays them;
    // what each leaves is weighed once it has ended.
    std::vector<qint64> kept;
    for (int played = 0; played < 6; ++played) {
        std::atomic<bool> ended{false};
        VideoPlayback::Observer observer;
        observer.ended = [&] { ended = true; };
        observer.failed = [&] { ended = true; };
        const auto playback = VideoPlayback::start(path, {1600, 900}, std::nullopt,
                                                   std::move(observer),
                                                   VideoPlayback::Pace::asDecoded);
        playback->play();
        ASSERT_TRUE(test::waitUntil([&] { return ended.load(); }, 60000));
        playback->stop();
        ASSERT_TRUE(test::waitUntil([] { return VideoPlayback::running() == 0; }, 15000));
        kept.push_back(residentBytes() - before);
    }
    // A decoder of such a video holds a few hundred megabytes while it plays; what the
    // process keeps besides (its libraries' tables, threads' stacks) varies a little.
    std::sort(kept.begin(), kept.end());
    EXPECT_LT(kept[kept.size() / 2], qint64(48) << 20)
        << "kept " << (kept[kept.size() / 2] >> 20) << " MB";
}

}  // namespace
}  // namespace sorvela
