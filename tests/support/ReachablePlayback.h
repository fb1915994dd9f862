#pragma once

#include <memory>
#include <mutex>

#include "platform/video/VideoPlayback.h"

namespace sorvela::test {

// A playback its own observer can reach: the playback's thread may tell of its first
// picture before start() has handed the playback back, so the two meet under a lock.
class ReachablePlayback {
public:
    void set(const std::shared_ptr<VideoPlayback>& playback) {
        std::lock_guard lock(mutex_);
        playback_ = playback;
    }

    // None until set, and once the playback has gone.
    std::shared_ptr<VideoPlayback> get() const {
        std::lock_guard lock(mutex_);
        return playback_.lock();
    }

private:
    mutable std::mutex mutex_;
    std::weak_ptr<VideoPlayback> playback_;
};

}  // namespace sorvela::test
