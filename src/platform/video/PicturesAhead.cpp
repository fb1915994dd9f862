/*
 * A bounded queue of converted pictures between a filling thread and a showing thread, with all
 * state guarded by one mutex and one condition variable notified after each change. The filling
 * thread loops on waitToFill, push and filled; waitToFill sets busy_ and filled clears it, which
 * is what hold waits on before a clear. Each waiting picture past the front may take its bytes
 * from the budget account, and giveBack returns them when the picture is taken or cleared.
 */
#include "platform/video/PicturesAhead.h"

#include <algorithm>

namespace sorvela {

using namespace std::chrono;

PicturesAhead::PicturesAhead(VideoFrameBudget::Account& account, std::atomic<int>& count)
    : account_(account), count_(count) {}

PicturesAhead::~PicturesAhead() {
    // Returns every counted picture's bytes to the account.
    clear();
}

void PicturesAhead::setBounds(int pictures, qint64 roomBytes) {
    std::lock_guard lock(mutex_);
    // A bound of zero or less still lets one picture wait, and negative room counts as none.
    mostPictures_ = std::max(pictures, 1);
    roomBytes_ = std::max<qint64>(roomBytes, 0);
}

void PicturesAhead::setShownBox(QSize box) {
    std::lock_guard lock(mutex_);
    shownBox_ = box;
}

void PicturesAhead::setClock(qint64 microseconds, bool running) {
    std::lock_guard lock(mutex_);
    clockMicroseconds_ = microseconds;
    // clock() adds the time passed since this moment while running is true.
    clockAt_ = Clock::now();
    clockRuns_ = running;
}

void PicturesAhead::resume() {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    changed_.notify_all();
}

void PicturesAhead::hold() {
    std::unique_lock lock(mutex_);
    running_ = false;
    // running_ false keeps waitToFill from starting another picture; this waits out the one under
    // way, so the caller may use the decoder on return.
    changed_.wait(lock, [this] { return !busy_; });
}

void PicturesAhead::clear() {
    {
        std::lock_guard lock(mutex_);
        for (const Held& held : pictures_) {
            giveBack(held);
        }
        pictures_.clear();
        countedBytes_ = 0;
        // Clearing ended_ lets filling start again after a seek.
        ended_ = false;
        countChanged();
    }
    changed_.notify_all();
}

std::optional<qint64> PicturesAhead::nextAt() const {
    std::lock_guard lock(mutex_);
    return pictures_.empty() ? std::nullopt : std::optional(pictures_.front().picture.at);
}

std::optional<PicturesAhead::Picture> PicturesAhead::take() {
    std::optional<Picture> taken;
    {
        std::lock_guard lock(mutex_);
        if (pictures_.empty()) {
            return std::nullopt;
        }
        Held& held = pictures_.front();
        taken = std::move(held.picture);
        // Must come before pop_front, which destroys held: a counted picture that has become the
        // front gives its bytes back here.
        giveBack(held);
        pictures_.pop_front();
        countChanged();
    }
    changed_.notify_all();
    return taken;
}

void PicturesAhead::pictureShown() {
    std::lock_guard lock(mutex_);
    shownAt_ = Clock::now();
}

PicturesAhead::Clock::duration PicturesAhead::shownFor() const {
    std::lock_guard lock(mutex_);
    return Clock::now() - shownAt_;
}

void PicturesAhead::waitForPicture(Clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    // quit_ is checked too, so a quitting playback never leaves this waiting until the deadline.
    changed_.wait_until(lock, deadline, [this] { return !pictures_.empty() || ended_ || quit_; });
}

bool PicturesAhead::ended() const {
    std::lock_guard lock(mutex_);
    return pictures_.empty() && ended_;
}

qint64 PicturesAhead::endsAt() const {
    std::lock_guard lock(mutex_);
    return endsAt_;
}

void PicturesAhead::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
}

bool PicturesAhead::hasRoom() const {
    // Called with mutex_ held. The next picture is admitted whatever the budget.
    if (pictures_.empty()) {
        return true;
    }
    // One that the budget had no room for keeps the others out until it is next.
    const bool allCounted = std::all_of(pictures_.begin() + 1, pictures_.end(),
                                        [](const Held& held) { return held.countedBytes > 0; });
    // The next picture is estimated at the size of the last one: with 24 MB counted, 8 MB last and
    // 30 MB of room, 32 > 30 leaves no room.
    return allCounted && int(pictures_.size()) < mostPictures_ &&
           countedBytes_ + lastBytes_ <= roomBytes_;
}

bool PicturesAhead::waitToFill() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return quit_ || (running_ && !ended_ && hasRoom()); });
    // Stays false on quit, so hold() is never left waiting on it.
    busy_ = !quit_;
    return !quit_;
}

void PicturesAhead::push(Picture picture) {
    const qint64 bytes = picture.image.sizeInBytes();
    {
        std::lock_guard lock(mutex_);
        lastBytes_ = bytes;
        // The next picture is held as one always was; those after it are counted, as far
        // as the budget has room beside the decoder.
        const bool counted = !pictures_.empty() && countedBytes_ + bytes <= roomBytes_ &&
                             account_.tryTake(bytes);
        pictures_.push_back({std::move(picture), counted ? bytes : 0});
        countedBytes_ += counted ? bytes : 0;
        countChanged();
    }
    changed_.notify_all();
}

void PicturesAhead::finish(qint64 endsAt) {
    {
        std::lock_guard lock(mutex_);
        // Keeps waitToFill blocked until clear().
        ended_ = true;
        endsAt_ = endsAt;
    }
    changed_.notify_all();
}

void PicturesAhead::filled() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    changed_.notify_all();
}

QSize PicturesAhead::shownBox() const {
    std::lock_guard lock(mutex_);
    return shownBox_;
}

qint64 PicturesAhead::clock() const {
    std::lock_guard lock(mutex_);
    return clockMicroseconds_ +
           (clockRuns_ ? duration_cast<microseconds>(Clock::now() - clockAt_).count() : 0);
}

void PicturesAhead::giveBack(const Held& held) {
    if (held.countedBytes > 0) {
        account_.give(held.countedBytes);
        countedBytes_ -= held.countedBytes;
    }
}

void PicturesAhead::countChanged() {
    // count_ is atomic, so code that reads it without taking mutex_ still gets a whole value.
    count_ = int(pictures_.size());
}

}  // namespace sorvela
