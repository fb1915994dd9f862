// A video's sound played on a real sound server: what the device held of one place is not
// heard at another.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/GeneratedVideo.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"
#include "views/loupe/VideoPlayer.h"

namespace sorvela {
namespace {

using test::waitUntil;

TEST(SoundOutputTest, PlayAfterASeekWhilePausedPlaysNothingOfWhereItWasPaused) {
    SORVELA_REQUIRE_FFMPEG();
    test::PrivateSoundServer server;
    if (!server.skipReason().isEmpty()) {
        GTEST_SKIP() << server.skipReason().toStdString();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mov");
    ASSERT_TRUE(test::makeTimedSoundClip(path));
    VideoPlayer player(path, {160, 90});
    ASSERT_TRUE(waitUntil([&] { return player.status() != VideoPlayer::Status::opening; }, 15000));
    if (!player.hasSound()) {
        GTEST_SKIP() << "no sound device on the test's own server: this process used another";
    }
    qint64 shownMs = -1;
    QObject::connect(&player, &VideoPlayer::frameChanged, [&] { shownMs = player.position(); });
    // The time the sink last played; none while it is silent.
    const auto heardSeconds = [&] {
        const std::vector<float>& recorded = server.recorded();
        return recorded.empty() ? 0.0 : recorded.back() * test::timedSoundRampSeconds;
    };
    const auto silentFor = [&](double seconds) {
        const std::vector<float>& recorded = server.recorded();
        const auto last = std::find_if(recorded.rbegin(), recorded.rend(),
                                       [](float sample) { return sample != 0; });
        return last - recorded.rbegin() >= seconds * test::PrivateSoundServer::recordedRate;
    };

    player.play();
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() >= 1.5; }, 15000));
    player.pause();
    constexpr double target = 21;
    player.setPosition(qint64(target * 1000));
    ASSERT_TRUE(waitUntil([&] { return shownMs >= (target - 0.1) * 1000; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return silentFor(0.2); }, 15000));
    const size_t playedFrom = server.recorded().size();
    player.play();
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() >= target + 0.3; }, 15000))
        << "the sound reached " << heardSeconds() << " s";

    const std::vector<float>& recorded = server.recorded();
    const auto first = std::find_if(recorded.begin() + qsizetype(playedFrom), recorded.end(),
                                    [](float sample) { return sample != 0; });
    ASSERT_NE(first, recorded.end());
    EXPECT_GE(*first * test::timedSoundRampSeconds, target - 0.01) << "the first sound heard";
}

}  // namespace
}  // namespace sorvela
