// On a machine too busy for a video's decoder, the picture still moves while the clock
// runs: some late pictures are shown, evenly, rather than none, and a skip to a key picture
// shows what the decoder still gives meanwhile rather than standing until that one is due.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/VideoPlayback.h"
#include "support/ChildProcess.h"
#include "support/GeneratedVideo.h"
#include "support/ReachablePlayback.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

using namespace std::chrono;

// The processor time a busy machine leaves the player: two milliseconds in every 25, a
// fraction of what its decoder needs for this clip in real time.
constexpr int periodMicroseconds = 25'000;
constexpr int quotaMicroseconds = 2'000;
constexpr int clipRate = 30;
constexpr int clipSeconds = 8;
// What a child that could not join the slowed group returns, so that its test can skip.
constexpr int notSlowedHere = 77;

// A group of the kernel's processor controller that holds its processes to the quota.
class SlowGroup {
public:
    SlowGroup() {
        const QDir controller(QStringLiteral("/sys/fs/cgroup/cpu"));
        const QString name = QStringLiteral("sorvela-busy-%1").arg(::getpid());
        if (!controller.exists(QStringLiteral("cpu.cfs_quota_us")) || !controller.mkdir(name)) {
            return;
        }
        path_ = controller.filePath(name);
        if (!write(QStringLiteral("cpu.cfs_period_us"), periodMicroseconds) ||
            !write(QStringLiteral("cpu.cfs_quota_us"), quotaMicroseconds)) {
            path_.clear();
        }
    }
    ~SlowGroup() {
        if (!path_.isEmpty()) {
            QDir().rmdir(path_);
        }
    }
    SlowGroup(const SlowGroup&) = delete;
    SlowGroup& operator=(const SlowGroup&) = delete;

    // Empty when the kernel's processor controller cannot be used here.
    const QString& path() const { return path_; }

private:
    bool write(const QString& file, int value) const {
        QFile control(QDir(path_).filePath(file));
        return control.open(QIODevice::WriteOnly) && control.write(QByteArray::number(value)) > 0;
    }

    QString path_;
};

// Plays the clip (arguments: the group to join, the clip, the file for what was shown) with
// no sound, so by the steady clock, and writes each picture shown after play: when, in
// milliseconds from play, and the number it shows (-1 when unreadable).
const bool registered =
    test::registerChildWork("play-on-a-busy-machine", [](const QStringList& arguments) {
        QFile join(QDir(arguments.value(0)).filePath(QStringLiteral("cgroup.procs")));
        if (!join.open(QIODevice::WriteOnly) || join.write(QByteArray::number(::getpid())) <= 0) {
            return notSlowedHere;
        }
        join.close();

        struct Shown {
            qint64 ms;
            int number;
        };
        std::mutex mutex;
        std::vector<Shown> shown;
        std::atomic<bool> opened{false};
        std::atomic<bool> ended{false};
        steady_clock::time_point playedAt;
        const auto reachable = std::make_shared<test::ReachablePlayback>();
        VideoPlayback::Observer observer;
        observer.opened = [&](const VideoPlayback::Facts&) { opened = true; };
        observer.ended = [&] { ended = true; };
        observer.failed = [&] { ended = true; };
        observer.frameReady = [&, reachable] {
            const auto playback = reachable->get();
            const auto frame = playback ? playback->takeFrame() : std::nullopt;
            std::lock_guard lock(mutex);
            if (frame && playedAt != steady_clock::time_point()) {
                shown.push_back(
                    {duration_cast<milliseconds>(steady_clock::now() - playedAt).count(),
                     test::shownNumber(frame->image).value_or(-1)});
            }
        };
        const auto playback =
            VideoPlayback::start(arguments.value(1), {640, 360}, std::nullopt, std::move(observer));
        reachable->set(playback);
        const auto waitFor = [](const std::atomic<bool>& done) {
            const auto limit = steady_clock::now() + seconds(60 * test::slowdown);
            while (!done && steady_clock::now() < limit) {
                std::this_thread::sleep_for(milliseconds(5));
            }
            return done.load();
        };
        // Played once its next pictures are ready, as one is that is looked at first.
        const auto ready = [&] { return playback->picturesAhead() > 0; };
        const auto limit = steady_clock::now() + seconds(60 * test::slowdown);
        while (!ready() && steady_clock::now() < limit) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        if (!opened || !ready()) {
            return 2;
        }
        {
            std::lock_guard lock(mutex);
            playedAt = steady_clock::now();
        }
        playback->play();
        if (!waitFor(ended)) {
            return 3;
        }
        const qint64 endedMs = duration_cast<milliseconds>(steady_clock::now() - playedAt).count();
        playback->stop();

        QFile out(arguments.value(2));
        if (!out.open(QIODevice::WriteOnly)) {
            return 4;
        }
        QTextStream text(&out);
        std::lock_guard lock(mutex);
        for (const Shown& picture : shown) {
            text << picture.ms << ' ' << picture.number << '\n';
        }
        text << endedMs << " end\n";
        return 0;
    });

TEST(BusyMachineTest, ADecoderTooSlowForTheClockStillMovesThePictureEvenly) {
    SORVELA_REQUIRE_FFMPEG();
    SlowGroup group;
    if (group.path().isEmpty()) {
        GTEST_SKIP() << "the kernel's processor controller (cgroup v1 cpu) cannot be used here";
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    test::NumberedClip numbered;
    numbered.size = {1280, 720};
    numbered.rate = clipRate;
    numbered.seconds = clipSeconds;
    numbered.keyInterval = clipRate;  // a key picture every second, as phones record
    ASSERT_TRUE(test::makeNumberedClips({{clip, numbered}}));
    const QString record = dir.filePath("shown.txt");
    const pid_t child = test::startChild("play-on-a-busy-machine", {group.path(), clip, record});
    ASSERT_GT(child, 0);
    const int exitCode = test::waitForChild(child);
    if (exitCode == notSlowedHere) {
        GTEST_SKIP() << "could not join a group of the processor controller";
    }
    ASSERT_EQ(exitCode, 0);

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<qint64> times;
    int unreadable = 0;
    int previousNumber = -1;
    int backwards = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2) {
            continue;
        }
        times.push_back(fields[0].toLongLong());
        if (fields[1] == "end") {
            break;
        }
        const int number = fields[1].toInt();
        unreadable += number < 0;
        backwards += number >= 0 && number < previousNumber;
        previousNumber = std::max(previousNumber, number);
    }
    ASSERT_GE(times.size(), 2u);
    // The decoder fell behind: most pictures were left out, or this shows nothing.
    const int pictures = int(times.size()) - 1;
    ASSERT_LT(pictures, clipRate * clipSeconds * 3 / 4) << "the quota did not slow the decoder";
    qint64 longest = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        longest = std::max(longest, times[i] - times[i - 1]);
    }
    // Left out evenly, a picture stands a few tenths of a second; left out all while the
    // decoder is late, or waiting for a key picture's time after a skip, a second or more.
    EXPECT_LT(longest, 800) << pictures << " pictures shown";
    // Pictures that lead a key picture skipped to refer to some passed over: none shows.
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(backwards, 0);
}

}  // namespace
}  // namespace sorvela
