#include "platform/video/VideoPlayback.h"

#include "platform/video/PlaybackLoop.h"

#include <malloc.h>

#include <mutex>
#include <thread>

namespace sorvela {
namespace {

std::atomic<int> runningPlaybacks{0};

// Decoded pictures are blocks of megabytes. Once glibc has given one back, it takes blocks
// up to that size from the heaps of the threads that ask, and shrinks a thread's heap only
// when its free top passes twice that size, which a thread's heap (64 MB at most) seldom
// reaches; malloc_trim gives back free blocks inside heaps, never their tops. Setting the
// tops' threshold keeps glibc from moving either: the largest heap block is fixed where
// glibc moves it at most, and a top past a few megabytes goes back as it is freed, so the
// decoders' threads keep no pictures once a video is left.
void giveBackHeapTops() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 4 << 20);
    });
}

// What the sound device is handed at most ahead of the picture: a second.
qint64 soundBufferBytes(const std::optional<SoundFormat>& format) {
    return format ? format->bytesFor(1'000'000) : 0;
}

}  // namespace

VideoPlayback::VideoPlayback(QString path, QSize shown, std::optional<SoundFormat> sound,
                             Observer observer, Pace pace)
    : path_(std::move(path)),
      soundFormat_(sound),
      observer_(std::move(observer)),
      pace_(pace),
      sound_(soundBufferBytes(sound), sound.value_or(SoundFormat{})) {
    commands_.shown = shown;
}

VideoPlayback::~VideoPlayback() = default;

std::shared_ptr<VideoPlayback> VideoPlayback::start(const QString& path, QSize shown,
                                                    std::optional<SoundFormat> sound,
                                                    Observer observer, Pace pace) {
    giveBackHeapTops();
    std::shared_ptr<VideoPlayback> playback(
        new VideoPlayback(path, shown, sound, std::move(observer), pace));
    ++runningPlaybacks;
    std::thread([playback] {
        PlaybackLoop(*playback).run();
        // The decoder's threads took its pictures from heaps of their own, and glibc
        // keeps what they freed there for threads that may never come; once the
        // playback is over, its free pages go back to the system.
        malloc_trim(0);
        --runningPlaybacks;
    }).detach();
    return playback;
}

int VideoPlayback::running() {
    return runningPlaybacks;
}

template <class Change>
void VideoPlayback::command(Change change) {
    {
        std::lock_guard lock(mutex_);
        change(commands_);
        ++commands_.serial;
    }
    changed_.notify_all();
}

void VideoPlayback::play() {
    command([](Commands& commands) { commands.playing = true; });
}

void VideoPlayback::pause() {
    command([](Commands& commands) { commands.playing = false; });
}

void VideoPlayback::seek(qint64 positionMs) {
    command(
        [positionMs](Commands& commands) { commands.seekMs = std::max<qint64>(positionMs, 0); });
}

void VideoPlayback::setShownSize(QSize shown) {
    command([shown](Commands& commands) { commands.shown = shown; });
}

void VideoPlayback::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    // Pictures still held let decoders of other videos wait for them.
    budget_.stop();
    changed_.notify_all();
}

std::optional<VideoPlayback::Frame> VideoPlayback::takeFrame() {
    std::lock_guard lock(mutex_);
    return std::exchange(latest_, std::nullopt);
}

std::optional<VideoPlayback::Commands> VideoPlayback::waitForCommands(
    quint64 serial, std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto changed = [&] { return stopped_ || commands_.serial != serial; };
    if (deadline) {
        changed_.wait_until(lock, *deadline, changed);
    } else {
        changed_.wait(lock, changed);
    }
    if (stopped_) {
        return std::nullopt;
    }
    Commands taken = commands_;
    commands_.seekMs.reset();
    return taken;
}

bool VideoPlayback::hasCommandsAfter(quint64 serial) const {
    std::lock_guard lock(mutex_);
    return stopped_ || commands_.serial != serial;
}

QSize VideoPlayback::shownSize() const {
    std::lock_guard lock(mutex_);
    return commands_.shown;
}

void VideoPlayback::endedPlaying(quint64 serial) {
    std::lock_guard lock(mutex_);
    // A command given since (a pause, a seek, play again) stands.
    if (commands_.serial == serial) {
        commands_.playing = false;
    }
}

void VideoPlayback::publish(Frame frame) {
    bool wasTaken = false;
    {
        std::lock_guard lock(mutex_);
        wasTaken = !latest_.has_value();
        latest_ = std::move(frame);
    }
    // One notice for pictures not yet taken: the view takes the latest of them.
    if (wasTaken && !stopped_ && observer_.frameReady) {
        observer_.frameReady();
    }
}

}  // namespace sorvela
