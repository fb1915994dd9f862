// A video's sound comes to the sound device in the device's own format: decoded,
// resampled and laid out in its channels, in step with the pictures' clock.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "platform/video/VideoPlayback.h"
#include "support/GeneratedVideo.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

TEST(VideoSoundTest, AVideosToneComesToTheDeviceInItsFormat) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    test::FlatClip clip;
    clip.coding = {"-c:v", "libx264"};
    clip.frames = 10;
    clip.sound = true;  // 1 kHz at 44.1 kHz, one channel
    const QString path = dir.filePath("tone.mp4");
    ASSERT_TRUE(test::makeFlatClip(path, clip));

    const SoundFormat device{48000, 2, SoundFormat::Sample::float32};
    std::atomic<bool> opened{false};
    std::atomic<bool> hasSound{false};
    VideoPlayback::Observer observer;
    observer.opened = [&](const VideoPlayback::Facts& facts) {
        hasSound = facts.hasSound;
        opened = true;
    };
    const auto playback = VideoPlayback::start(path, {320, 240}, device, std::move(observer));
    ASSERT_TRUE(test::waitUntil([&] { return opened.load(); }, 15000));
    EXPECT_TRUE(hasSound);
    playback->play();

    // Read as the device reads, a fifth of a second of sound. Read faster than a device
    // plays, the sound comes ahead of the clock and waits behind silence, which is left out.
    std::vector<float> samples;
    const size_t wanted = 48000 / 5 * 2;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            float frames[512][2];
            const qint64 got =
                playback->sound().read(reinterpret_cast<char*>(frames), sizeof frames);
            for (qint64 frame = 0; frame < got / qint64(sizeof frames[0]); ++frame) {
                if (frames[frame][0] != 0 || frames[frame][1] != 0) {
                    samples.insert(samples.end(), frames[frame], frames[frame] + 2);
                }
            }
            return samples.size() >= wanted;
        },
        15000));
    playback->stop();

    int crossings = 0;
    float loudest = 0;
    for (size_t i = 2; i < wanted; i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << "both channels carry the one channel";
        crossings += (samples[i] < 0) != (samples[i - 2] < 0);
        loudest = std::max(loudest, std::abs(samples[i]));
    }
    // Two crossings a cycle, a thousand cycles a second, over a fifth of a second.
    EXPECT_NEAR(crossings, 400, 12);
    // ffmpeg's tone is an eighth of full scale.
    EXPECT_NEAR(loudest, 0.125, 0.02);
}

}  // namespace
}  // namespace sorvela
