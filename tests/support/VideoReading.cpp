/*
 * Plays a video through VideoPlayback at decode pace and gathers what its observer reports: the
 * opened facts, every picture taken, and whether playback failed or ended. The observer callbacks
 * and the calling thread share one State under a mutex. The caller waits first for a picture or a
 * failure, then may seek, plays, and waits for the end or a failure. Each wait is bounded by sixty
 * seconds times slowdown.
 */
#include "support/VideoReading.h"

#include "support/TestSupport.h"

#include <condition_variable>
#include <mutex>

namespace sorvela::test {

VideoRead readVideo(const QString& path, PlayedPart played, QSize shown) {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        VideoRead read;
        bool settled = false;  // opened or failed
        bool done = false;     // ended or failed
    };
    // Held through a shared_ptr so that callbacks arriving after this function returns still find
    // live State.
    auto state = std::make_shared<State>();
    const auto update = [state](const std::function<void(State&)>& change) {
        {
            std::lock_guard lock(state->mutex);
            change(*state);
        }
        // Notifies after the lock is released, so woken waiters need not wait for the mutex again.
        state->changed.notify_all();
    };
    VideoPlayback::Observer observer;
    observer.opened = [update](const VideoPlayback::Facts& facts) {
        update([facts](State& s) {
            s.read.opened = true;
            s.read.facts = facts;
        });
    };
    observer.failed = [update] {
        update([](State& s) { s.read.failed = s.settled = s.done = true; });
    };
    observer.ended = [update] { update([](State& s) { s.read.ended = s.done = true; }); };
    // Shared with the observer, which may yet be told of a picture after this returns.
    const auto weak = std::make_shared<std::weak_ptr<VideoPlayback>>();
    observer.frameReady = [update, weak] {
        update([&weak](State& s) {
            if (const auto playback = weak->lock()) {
                if (auto frame = playback->takeFrame()) {
                    s.read.pictures.append(frame->image);
                    s.settled = true;
                }
            }
        });
    };
    const auto playback = VideoPlayback::start(path, shown, SoundFormat{48000, 2},
                                               std::move(observer), VideoPlayback::Pace::asDecoded);
    const auto limit = std::chrono::seconds(60 * slowdown);
    std::unique_lock lock(state->mutex);
    *weak = playback;
    // A picture that came before the playback could be named here waits for it.
    if (auto frame = playback->takeFrame()) {
        state->read.pictures.append(frame->image);
        state->settled = true;
    }
    // Play only once playback has settled, has opened and has not already ended or failed.
    if (state->changed.wait_for(lock, limit, [&] { return state->settled; }) &&
        state->read.opened && !state->done) {
        if (played == PlayedPart::lastSecond) {
            // Seeks to one second before the end, clamped at zero: a 5000 ms video seeks to 4000,
            // an 800 ms one to 0.
            playback->seek(std::max<qint64>(state->read.facts.durationMs - 1000, 0));
        }
        playback->play();
        state->changed.wait_for(lock, limit, [&] { return state->done; });
    }
    VideoRead read = state->read;
    // The lock is released before stop(), so callbacks still arriving while the playback stops are
    // not blocked by this thread.
    lock.unlock();
    playback->stop();
    return read;
}

}  // namespace sorvela::test
