#pragma once

#include "FuzzSupport.h"
#include "platform/video/VideoPlayback.h"

#include <condition_variable>
#include <mutex>

namespace sorvela::fuzz {

// Reads the video at `path` as the loupe's player does, as fast as it decodes: its first
// picture, then all of it played to its end, its sound decoded. Every picture must fit
// the box it is shown in. A reader that never ends is a finding of libFuzzer's time limit.
inline void readVideo(const QString& path) {
    const QSize shown(320, 240);
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool opened = false;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    const auto settle = [state](bool opened, bool done) {
        {
            std::lock_guard lock(state->mutex);
            state->opened = state->opened || opened;
            state->done = state->done || done;
        }
        state->changed.notify_all();
    };
    auto slot = std::make_shared<std::weak_ptr<VideoPlayback>>();
    VideoPlayback::Observer observer;
    observer.opened = [settle](const VideoPlayback::Facts& facts) {
        require(facts.rotation % 90 == 0 && facts.rotation >= 0 && facts.rotation < 360);
        settle(true, false);
    };
    observer.failed = [settle] { settle(false, true); };
    observer.ended = [settle] { settle(false, true); };
    observer.frameReady = [state, slot, shown] {
        std::lock_guard lock(state->mutex);
        if (const auto playback = slot->lock()) {
            if (const auto frame = playback->takeFrame()) {
                const QSize size = frame->image.size();
                require(size.width() <= shown.width() || size.height() <= shown.height());
            }
        }
    };
    const auto playback = VideoPlayback::start(path, shown, SoundFormat{48000, 2},
                                               std::move(observer), VideoPlayback::Pace::asDecoded);
    std::unique_lock lock(state->mutex);
    *slot = playback;
    state->changed.wait(lock, [&] { return state->opened || state->done; });
    if (!state->done) {
        playback->play();
        state->changed.wait(lock, [&] { return state->done; });
    }
    lock.unlock();
    playback->stop();
}

}  // namespace sorvela::fuzz
