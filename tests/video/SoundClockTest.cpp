// While a video's sound is heard, its pictures keep to the sound the device has played,
// however fast or unevenly that goes; pictures that would come late are left out.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/video/VideoPlayback.h"
#include "support/GeneratedVideo.h"
#include "support/ReachablePlayback.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

using namespace std::chrono;

// Gives `each` the first channel's sample of every frame of float sound.
template <class Each>
void forEachSample(const char* bytes, qint64 length, const SoundFormat& format, Each each) {
    for (qint64 at = 0; at + qint64(sizeof(float)) <= length; at += format.bytesPerFrame()) {
        float sample = 0;
        std::memcpy(&sample, bytes + at, sizeof sample);
        each(sample);
    }
}

// Reads the playback's sound as a sound device does, a slice at a time, saying it has
// played all it read; twice as fast as a real one, and once leaping well ahead. What it
// reads of the sound (not the silence it plays meanwhile) goes to `heard`.
class FastDevice {
public:
    using Heard = std::function<void(const char* bytes, qint64 length)>;
    FastDevice(SoundBuffer& buffer, SoundFormat format, Heard heard = {})
        : buffer_(buffer), format_(format), heard_(std::move(heard)) {
        buffer_.setDeviceAudible(true);
        reader_ = std::thread([this] { run(); });
    }
    ~FastDevice() {
        stopped_ = true;
        reader_.join();
    }
    // Plays on at once past `microseconds` of sound, then at its pace again.
    void leapBy(qint64 microseconds) { leap_ = format_.bytesFor(microseconds); }

private:
    void run() {
        std::vector<char> slice(size_t(format_.bytesFor(20'000)));
        while (!stopped_) {
            qint64 wanted = qint64(slice.size()) + leap_.exchange(0);
            while (wanted > 0 && !stopped_) {
                const qint64 length = std::min<qint64>(wanted, qint64(slice.size()));
                const qint64 given = buffer_.read(slice.data(), length);
                if (heard_ && given > 0) {
                    heard_(slice.data(), given);
                }
                buffer_.handedSilence(length - given);
                buffer_.deviceHolds(0);
                wanted -= given > 0 ? given : length;
                if (given < length && wanted > 0) {
                    std::this_thread::sleep_for(milliseconds(1));  // the decoder catches up
                }
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
    }

    SoundBuffer& buffer_;
    const SoundFormat format_;
    const Heard heard_;
    std::atomic<qint64> leap_{0};
    std::atomic<bool> stopped_{false};
    std::thread reader_;
};

// Plays the playback's sound at a real device's pace, holding a sixth of a second of it
// handed over and not played yet, as a device's own buffer does, and saying so at every
// step. Paused, it keeps what it holds; resumed after a long pause, it plays on at once but
// says where it is only a while later, as a device waking up may. What it plays goes to
// `played`.
class HoldingDevice {
public:
    using Played = std::function<void(const char* bytes, qint64 length)>;
    HoldingDevice(SoundBuffer& buffer, SoundFormat format, Played played)
        : buffer_(buffer), format_(format), played_(std::move(played)) {
        buffer_.setDeviceAudible(true);
        player_ = std::thread([this] { run(); });
    }
    ~HoldingDevice() {
        stopped_ = true;
        player_.join();
    }
    void pause() {
        paused_ = true;
        buffer_.setDeviceAudible(false);
    }
    void resumeSayingAfter(milliseconds silentFor) {
        saysFrom_ = steady_clock::now() + silentFor;
        buffer_.setDeviceAudible(true);
        paused_ = false;
    }

private:
    void run() {
        const qint64 step = format_.bytesFor(10'000);
        const qint64 holds = format_.bytesFor(160'000);
        std::vector<char> held;
        auto next = steady_clock::now();
        while (!stopped_) {
            next += milliseconds(10);
            std::this_thread::sleep_until(next);
            if (paused_) {
                continue;
            }
            const size_t had = held.size();
            held.resize(size_t(holds + step));
            const qint64 given = buffer_.read(held.data() + had, qint64(held.size() - had));
            std::fill(held.begin() + qsizetype(had) + given, held.end(), '\0');
            buffer_.handedSilence(qint64(held.size() - had) - given);
            played_(held.data(), step);
            held.erase(held.begin(), held.begin() + step);
            if (steady_clock::now() >= saysFrom_.load()) {
                buffer_.deviceHolds(qint64(held.size()));
            }
        }
    }

    SoundBuffer& buffer_;
    const SoundFormat format_;
    const Played played_;
    std::atomic<steady_clock::time_point> saysFrom_{steady_clock::time_point()};
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopped_{false};
    std::thread player_;
};

TEST(SoundClockTest, PicturesFollowTheSoundPlayedAndThoseItLeftBehindAreLeftOut) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    test::FlatClip clip;
    clip.size = {160, 120};
    clip.coding = {"-c:v", "libx264"};
    clip.frames = 60;  // six seconds
    clip.sound = true;
    const QString path = dir.filePath("clip.mp4");
    ASSERT_TRUE(test::makeFlatClip(path, clip));

    struct Shown {
        qint64 pictureMs;
        qint64 heardMs;
    };
    std::mutex mutex;
    std::vector<Shown> shown;
    std::atomic<bool> opened{false};
    std::atomic<bool> ended{false};
    const auto reachable = std::make_shared<test::ReachablePlayback>();
    VideoPlayback::Observer observer;
    observer.opened = [&](const VideoPlayback::Facts&) { opened = true; };
    observer.ended = [&] { ended = true; };
    observer.frameReady = [&, reachable] {
        const auto playback = reachable->get();
        if (!playback) {
            return;
        }
        const auto heard = playback->sound().heard().microseconds;
        if (const auto frame = playback->takeFrame(); frame && heard) {
            std::lock_guard lock(mutex);
            shown.push_back({frame->positionMs, *heard / 1000});
        }
    };
    const SoundFormat format{48000, 2, SoundFormat::Sample::float32};
    const auto playback = VideoPlayback::start(path, clip.size, format, std::move(observer));
    reachable->set(playback);
    ASSERT_TRUE(test::waitUntil([&] { return opened.load(); }, 15000));
    {
        FastDevice device(playback->sound(), format);
        playback->play();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return !shown.empty() && shown.back().pictureMs >= 1000;
            },
            15000));
        device.leapBy(2'000'000);
        ASSERT_TRUE(test::waitUntil([&] { return ended.load(); }, 30000));
    }
    playback->stop();

    std::lock_guard lock(mutex);
    ASSERT_GE(shown.size(), 10u);
    qint64 widestStep = 0;
    int astray = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        // Shown once the sound reached it, and before the sound was a picture further;
        // the sound, twice as fast as a real one's, may go on while one is being shown
        // on a busy machine, or leap.
        astray += std::abs(shown[i].pictureMs - shown[i].heardMs) > 100;
        if (i > 0) {
            widestStep = std::max(widestStep, shown[i].pictureMs - shown[i - 1].pictureMs);
        }
    }
    EXPECT_LE(astray, int(shown.size()) / 10) << "of " << shown.size() << " pictures";
    // The ring holds less than the leap: on a busy machine the device takes the rest as
    // fast as the decoder gives it, and a picture or two may show on the way. Shown one by
    // one, the steps would be a tenth of a second.
    EXPECT_GE(widestStep, 600) << "the pictures the sound leapt over are left out";
    EXPECT_GE(shown.back().pictureMs, 5500);
}

TEST(SoundClockTest, ASeekWhilePlayingIsHeardFromWhereItWentNotFromTheKeyPictureBefore) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mov");
    ASSERT_TRUE(test::makeTimedSoundClip(path));

    std::atomic<bool> opened{false};
    std::atomic<qint64> shownMs{0};
    const auto reachable = std::make_shared<test::ReachablePlayback>();
    VideoPlayback::Observer observer;
    observer.opened = [&](const VideoPlayback::Facts&) { opened = true; };
    observer.frameReady = [&, reachable] {
        if (const auto playback = reachable->get()) {
            if (const auto frame = playback->takeFrame()) {
                shownMs = frame->positionMs;
            }
        }
    };
    const SoundFormat format{48000, 2, SoundFormat::Sample::float32};
    const auto playback = VideoPlayback::start(path, {160, 90}, format, std::move(observer));
    reachable->set(playback);
    ASSERT_TRUE(test::waitUntil([&] { return opened.load(); }, 15000));

    // The times of the sound read since the seek, and the latest read at all.
    std::mutex mutex;
    std::vector<double> heardSince;
    std::atomic<double> latest{0};
    std::atomic<bool> sought{false};
    const auto heard = [&](const char* bytes, qint64 length) {
        std::lock_guard lock(mutex);
        forEachSample(bytes, length, format, [&](float sample) {
            latest = sample * test::timedSoundRampSeconds;
            if (sought) {
                heardSince.push_back(latest);
            }
        });
    };
    constexpr double target = 21;
    {
        FastDevice device(playback->sound(), format, heard);
        playback->play();
        ASSERT_TRUE(test::waitUntil([&] { return latest >= 1; }, 15000));
        sought = true;
        playback->seek(qint64(target * 1000));
        EXPECT_TRUE(test::waitUntil([&] { return latest >= target + 0.5; }, 15000))
            << "the sound reached " << latest;
        EXPECT_TRUE(test::waitUntil([&] { return shownMs >= (target + 0.5) * 1000; }, 15000))
            << "the picture stands at " << shownMs;
    }
    playback->stop();

    // What was read ahead of the clock before the seek may still come; nothing between
    // that and the place sought.
    std::lock_guard lock(mutex);
    const auto between = std::find_if(heardSince.begin(), heardSince.end(), [&](double seconds) {
        return seconds > 2 && seconds < target - 0.005;
    });
    EXPECT_EQ(between, heardSince.end()) << "heard " << *between << " s after the seek";
}

TEST(SoundClockTest, PlayResumedAfterALongPauseGoesOnWithoutSilence) {
    SORVELA_REQUIRE_FFMPEG();
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mov");
    ASSERT_TRUE(test::makeTimedSoundClip(path));
    std::atomic<bool> opened{false};
    VideoPlayback::Observer observer;
    observer.opened = [&](const VideoPlayback::Facts&) { opened = true; };
    const SoundFormat format{48000, 2, SoundFormat::Sample::float32};
    const auto playback = VideoPlayback::start(path, {160, 90}, format, std::move(observer));
    ASSERT_TRUE(test::waitUntil([&] { return opened.load(); }, 15000));

    // The sound played since the resume, one channel, and the latest played at all.
    std::mutex mutex;
    std::vector<float> sinceResume;
    std::atomic<double> latest{0};
    std::atomic<bool> resumed{false};
    const auto played = [&](const char* bytes, qint64 length) {
        std::lock_guard lock(mutex);
        forEachSample(bytes, length, format, [&](float sample) {
            latest = std::max<double>(latest, sample * test::timedSoundRampSeconds);
            if (resumed) {
                sinceResume.push_back(sample);
            }
        });
    };
    {
        HoldingDevice device(playback->sound(), format, played);
        playback->play();
        ASSERT_TRUE(test::waitUntil([&] { return latest >= 1; }, 15000));
        playback->pause();
        device.pause();
        // Longer than the device's word on where it is counts as fresh.
        std::this_thread::sleep_for(milliseconds(600));
        const double pausedAt = latest;
        resumed = true;
        device.resumeSayingAfter(milliseconds(150));
        playback->play();
        ASSERT_TRUE(test::waitUntil([&] { return latest >= pausedAt + 1.2; }, 15000))
            << "the sound reached " << latest;
    }
    playback->stop();

    // The ramp's sound goes on where it stood, with no silence in it.
    std::lock_guard lock(mutex);
    const auto firstSound =
        std::find_if(sinceResume.begin(), sinceResume.end(), [](float s) { return s != 0; });
    const auto lastSound =
        std::find_if(sinceResume.rbegin(), sinceResume.rend(), [](float s) { return s != 0; });
    ASSERT_NE(firstSound, sinceResume.end());
    size_t longestSilence = 0;
    size_t silence = 0;
    for (auto sample = firstSound; sample != lastSound.base(); ++sample) {
        silence = *sample == 0 ? silence + 1 : 0;
        longestSilence = std::max(longestSilence, silence);
    }
    EXPECT_LT(longestSilence, size_t(format.sampleRate / 100))
        << longestSilence * 1000 / size_t(format.sampleRate) << " ms of silence";
}

}  // namespace
}  // namespace sorvela
