// A video's sound played on a real sound server: what the device held of one place is not
// heard at another, and play, pause and clicks anywhere on the track, the very end
// included, leave it playing from where it stands with its sound.
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/GeneratedVideo.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"
#include "views/loupe/VideoPlayer.h"

namespace sorvela {
namespace {

using test::PrivateSoundServer;
using test::waitUntil;

// A 30 s clip whose sound tells its own time, played on the test's own sound server.
class SoundOutputTest : public ::testing::Test {
protected:
    void start(PrivateSoundServer::DeviceStart deviceStart) {
        SORVELA_REQUIRE_FFMPEG();
        server_ = std::make_unique<PrivateSoundServer>(deviceStart);
        if (!server_->skipReason().isEmpty()) {
            GTEST_SKIP() << server_->skipReason().toStdString();
        }
        path_ = dir_.filePath("clip.mov");
        ASSERT_TRUE(test::makeTimedSoundClip(path_));
    }

    void startWithPlayer(PrivateSoundServer::DeviceStart deviceStart) {
        start(deviceStart);
        if (!IsSkipped() && !HasFatalFailure()) {
            openPlayer();
        }
    }

    // A new player of the clip, ready; the test fails or skips when it is not.
    void openPlayer() {
        player_ = std::make_unique<VideoPlayer>(path_, QSize(160, 90));
        ASSERT_TRUE(
            waitUntil([&] { return player_->status() == VideoPlayer::Status::ready; }, 15000));
        if (!player_->hasSound()) {
            GTEST_SKIP() << "no sound device on the test's own server: this process used another";
        }
        shownMs_ = -1;
        QObject::connect(player_.get(), &VideoPlayer::frameChanged,
                         [this] { shownMs_ = player_->position(); });
    }

    // The time of the sound the sink played last; none while it is silent.
    double heardSeconds() {
        const std::vector<float>& recorded = server_->recorded();
        return recorded.empty() ? 0.0 : recorded.back() * test::timedSoundRampSeconds;
    }

    bool silentFor(double seconds) {
        const std::vector<float>& recorded = server_->recorded();
        const auto last = std::find_if(recorded.rbegin(), recorded.rend(),
                                       [](float sample) { return sample != 0; });
        return last - recorded.rbegin() >= seconds * PrivateSoundServer::recordedRate;
    }

    // Whether the sink played sound from between `from` and `to` seconds of the clip after
    // it had played `samples`.
    bool heardBetween(size_t samples, double from, double to) {
        const std::vector<float>& recorded = server_->recorded();
        return std::any_of(recorded.begin() + qsizetype(samples), recorded.end(), [&](float sample) {
            const double seconds = sample * test::timedSoundRampSeconds;
            return sample != 0 && seconds >= from && seconds <= to;
        });
    }

    // The time of the first sound the sink played after it had played `samples`.
    std::optional<double> firstHeardAfter(size_t samples) {
        const std::vector<float>& recorded = server_->recorded();
        const auto first = std::find_if(recorded.begin() + qsizetype(samples), recorded.end(),
                                        [](float sample) { return sample != 0; });
        if (first == recorded.end()) {
            return std::nullopt;
        }
        return *first * test::timedSoundRampSeconds;
    }

    std::unique_ptr<PrivateSoundServer> server_;
    QTemporaryDir dir_;
    std::unique_ptr<VideoPlayer> player_;
    QString path_;
    qint64 shownMs_ = -1;
};

TEST_F(SoundOutputTest, PlayAfterASeekWhilePausedPlaysNothingOfWhereItWasPaused) {
    startWithPlayer(PrivateSoundServer::DeviceStart::prompt);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    VideoPlayer* player = player_.get();

    player->play();
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() >= 1.5; }, 15000));
    player->pause();
    constexpr double target = 21;
    player->setPosition(qint64(target * 1000));
    ASSERT_TRUE(waitUntil([&] { return shownMs_ >= (target - 0.1) * 1000; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return silentFor(0.2); }, 15000));
    const size_t playedFrom = server_->recorded().size();
    player->play();
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() >= target + 0.3; }, 15000))
        << "the sound reached " << heardSeconds() << " s";

    const std::optional<double> first = firstHeardAfter(playedFrom);
    ASSERT_TRUE(first);
    EXPECT_GE(*first, target - 0.01) << "the first sound heard";
}

TEST_F(SoundOutputTest, AfterTheAppStallsThePictureFollowsTheSoundAgainWithinASecond) {
    startWithPlayer(PrivateSoundServer::DeviceStart::prompt);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    player_->play();
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() >= 6; }, 15000));

    // The whole app stops for two seconds, as a busy laptop or a slow card stops it, while
    // the sound server runs on.
    const pid_t staller = test::startProgram(
        {"sh", "-c", QStringLiteral("kill -STOP %1; sleep 2; kill -CONT %1").arg(::getpid())});
    ASSERT_GT(staller, 0);
    ASSERT_EQ(test::waitForChild(staller), 0);
    const double resumedAt = heardSeconds();
    ASSERT_TRUE(waitUntil([&] { return heardSeconds() >= resumedAt + 1; }, 15000));

    // The picture shown against the sound heard, a moment apart, for a second and a half.
    std::vector<qint64> offsets;
    for (double next = heardSeconds(); offsets.size() < 15 && next < 28; next += 0.1) {
        ASSERT_TRUE(waitUntil([&] { return heardSeconds() >= next; }, 15000));
        offsets.push_back(shownMs_ - qint64(heardSeconds() * 1000));
    }
    std::sort(offsets.begin(), offsets.end());
    // It follows within a few pictures; behind by the stall, it would be two seconds off.
    EXPECT_LT(std::abs(offsets[offsets.size() / 2]), 200)
        << "the picture is " << offsets[offsets.size() / 2] << " ms off the sound";
}

// What the user does, and what must follow.
struct Step {
    enum class Action { play, pause, click } action;
    qint64 clickMs = 0;
    enum class Then {
        nothing,
        soundFrom,  // its sound is heard from `fromSeconds` on, and the picture moves on with it
        ends,       // it plays to its end and stops there
    } then = Then::nothing;
    double fromSeconds = 0;
};

using Action = Step::Action;
using Then = Step::Then;
constexpr int stepPauseMs = 1000;
// A click past the track's end lands on its end.
constexpr qint64 theEnd = std::numeric_limits<qint64>::max();

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

const Sequence clicksNearTheEnd[] = {
    {"play, the very end, play, the middle",
     {{Action::play, 0, Then::soundFrom, 0},
      {Action::click, theEnd, Then::ends},
      {Action::play, 0, Then::soundFrom, 0},
      {Action::click, 15'000, Then::soundFrom, 15}}},
    {"play, the very end, play, the last second, then play after the end",
     {{Action::play, 0, Then::soundFrom, 0},
      {Action::click, theEnd, Then::ends},
      {Action::play, 0, Then::soundFrom, 0},
      {Action::click, 29'400, Then::ends},
      {Action::play, 0, Then::soundFrom, 0}}},
    {"play, the middle, the last second, then play after the end",
     {{Action::play, 0, Then::soundFrom, 0},
      {Action::click, 20'000, Then::soundFrom, 20},
      {Action::click, 29'400, Then::ends},
      {Action::play, 0, Then::soundFrom, 0}}},
    {"paused at the very end and at the start",
     {{Action::play, 0, Then::soundFrom, 0},
      {Action::pause},
      {Action::click, theEnd},
      {Action::play, 0, Then::ends},
      {Action::click, 0},
      {Action::play, 0, Then::soundFrom, 0}}},
};

TEST_F(SoundOutputTest, ClicksAnywhereOnTheTrackPlayOnWithSoundAndTheEndEndsIt) {
    // The device is slow to start: each new or resumed stream waits for it.
    start(PrivateSoundServer::DeviceStart::slow);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    for (const Sequence& sequence : clicksNearTheEnd) {
        SCOPED_TRACE(sequence.name);
        openPlayer();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        VideoPlayer* player = player_.get();
        for (size_t index = 0; index < sequence.steps.size(); ++index) {
            const Step& step = sequence.steps[index];
            SCOPED_TRACE(testing::Message() << "step " << index + 1);
            const size_t heardBefore = server_->recorded().size();
            switch (step.action) {
                case Action::play:
                    player->play();
                    break;
                case Action::pause:
                    player->pause();
                    break;
                case Action::click:
                    player->setPosition(step.clickMs);
                    break;
            }
            if (step.then == Then::soundFrom) {
                // Heard from where it stands, the device's wait aside, and on. What the
                // recording holds of the time before the step may come after it.
                const double from = step.fromSeconds;
                EXPECT_TRUE(waitUntil([&] { return heardBetween(heardBefore, from - 0.05, from + 1); },
                                      20000))
                    << "the sound stands at " << heardSeconds() << " s";
                EXPECT_TRUE(waitUntil([&] { return heardSeconds() >= from + 1.5; }, 20000))
                    << "the sound stands at " << heardSeconds() << " s";
                if (step.action == Action::play) {
                    // Paused a while, all it played before is in the recording: nothing of
                    // where it stood before is heard first.
                    const std::optional<double> first = firstHeardAfter(heardBefore);
                    ASSERT_TRUE(first);
                    EXPECT_GE(*first, from - 0.05) << "the first sound heard";
                }
                EXPECT_TRUE(waitUntil([&] { return shownMs_ >= (from + 1.5) * 1000; }, 15000))
                    << "the picture stands at " << shownMs_ << " ms";
                EXPECT_TRUE(player->isPlaying());
            } else if (step.then == Then::ends) {
                EXPECT_TRUE(waitUntil(
                    [&] { return !player->isPlaying() && player->position() == player->duration(); },
                    20000))
                    << "playing: " << player->isPlaying() << ", at " << player->position()
                    << " ms";
            }
            if (HasFailure()) {
                return;
            }
            // At a user's pace: the device's wait after one step still runs at the next.
            QTest::qWait(stepPauseMs);
        }
    }
}

}  // namespace
}  // namespace sorvela
