// A video's sound comes to the sound device in the device's own format: decoded,
// resampled and laid out in its channels, in step with the pictures' clock.
#include <QList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/video/VideoPlayback.h"
#include "support/GeneratedVideo.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// The containers and sound codecs cameras record: QuickTime and MP4 state the sound's
// rate and channels; a camcorder's transport stream (AVCHD, with 192-byte packets in
// .m2ts) states only its codec.
struct Recording {
    const char* file;
    const char* soundCodec;
};

const Recording recordings[] = {
    {"tone.mp4", "aac"},
    {"tone.mts", "ac3"},
    {"tone.m2ts", "ac3"},
    {"tone_aac.mts", "aac"},
};

TEST(VideoSoundTest, AVideosToneComesToTheDeviceInItsFormat) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    QList<std::pair<QString, test::FlatClip>> clips;
    for (const Recording& recording : recordings) {
        test::FlatClip clip;
        clip.coding = {"-c:v", "libx264"};
        clip.frames = 10;
        clip.sound = true;  // 1 kHz at 44.1 kHz, one channel
        clip.soundCodec = recording.soundCodec;
        clips.append({dir.filePath(recording.file), clip});
    }
    ASSERT_TRUE(test::makeFlatClips(clips));

    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.file);
        const SoundFormat device{48000, 2, SoundFormat::Sample::float32};
        std::atomic<bool> opened{false};
        std::atomic<bool> hasSound{false};
        VideoPlayback::Observer observer;
        observer.opened = [&](const VideoPlayback::Facts& facts) {
            hasSound = facts.hasSound;
            opened = true;
        };
        const auto playback = VideoPlayback::start(dir.filePath(recording.file), {320, 240},
                                                   device, std::move(observer));
        ASSERT_TRUE(test::waitUntil([&] { return opened.load(); }, 15000));
        ASSERT_TRUE(hasSound);
        playback->play();

        // Read as the device reads, a fifth of a second of sound after the twentieth in which
        // its coding starts (AC-3's first samples are nearly silent). Read faster than a
        // device plays, the sound comes ahead of the clock and waits behind silence, which
        // is left out.
        std::vector<float> samples;
        const size_t skipped = 48000 / 20 * 2;
        const size_t wanted = skipped + 48000 / 5 * 2;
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
        for (size_t i = skipped + 2; i < wanted; i += 2) {
            EXPECT_EQ(samples[i], samples[i + 1]) << "both channels carry the one channel";
            crossings += (samples[i] < 0) != (samples[i - 2] < 0);
            loudest = std::max(loudest, std::abs(samples[i]));
        }
        // Two crossings a cycle, a thousand cycles a second, over a fifth of a second.
        EXPECT_NEAR(crossings, 400, 12);
        // ffmpeg's tone is an eighth of full scale, spread over both channels at equal power.
        EXPECT_NEAR(loudest, 0.125 * M_SQRT1_2, 0.01);
    }
}

}  // namespace
}  // namespace sorvela
