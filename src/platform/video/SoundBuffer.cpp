/*
 * Carries decoded sound to the sound device through a byte ring, and keeps enough record to say
 * which moment of the video the device is playing. write() stores bytes and marks where timed
 * stretches begin. read() drains them for the device and, through hand(), logs each stretch with
 * its time and restart generation. deviceHolds() turns the device's count of bytes still held into
 * a heard position, which heard() returns. restart() begins a new generation, so sound handed
 * before it times nothing.
 */
#include "platform/video/SoundBuffer.h"

#include <algorithm>
#include <cstring>

namespace sorvela {
namespace {

// A device that has said nothing for this long keeps no time: it may have stopped.
constexpr auto heardLately = std::chrono::milliseconds(300);
// What is remembered of what the device was handed, when nothing says it was played
// (no device reads the ring, as in tools).
constexpr size_t longestHandedRecord = 512;

}  // namespace

int SoundFormat::bytesPerFrame() const {
    const int bytes = sample == Sample::unsigned8 ? 1 : sample == Sample::signed16 ? 2 : 4;
    return bytes * channels;
}

qint64 SoundFormat::bytesFor(qint64 microseconds) const {
    // Multiplies before dividing: 1,000 µs of stereo signed16 at 48,000 Hz is 1000*48000/1e6 = 48
    // frames, times 4 bytes, 192 bytes.
    return microseconds * sampleRate / 1'000'000 * bytesPerFrame();
}

qint64 SoundFormat::microsecondsOf(qint64 bytes) const {
    // Truncates to whole frames first: 192 bytes in that format are 48 frames, 1,000 µs. The rate
    // is held at least 1, so a zero rate does not divide by zero.
    return bytes / bytesPerFrame() * 1'000'000 / std::max(sampleRate, 1);
}

SoundBuffer::SoundBuffer(qint64 capacityBytes, SoundFormat format)
    : format_(format), ring_(size_t(std::max<qint64>(capacityBytes, 1))) {}

qint64 SoundBuffer::write(const char* bytes, qint64 length, std::optional<qint64> microseconds) {
    std::lock_guard lock(mutex_);
    const qint64 capacity = qint64(ring_.size());
    const qint64 taken = std::min(length, capacity - filled_);
    if (microseconds && taken > 0) {
        // The mark keeps the running byte count where this timed stretch starts, so read() can
        // time each byte after it; nothing is marked when no byte fits.
        marks_.push_back({writtenTotal_, *microseconds});
    }
    writtenTotal_ += taken;
    for (qint64 done = 0; done < taken;) {
        // Copies in up to two pieces, wrapping at the ring's end: with capacity 10, start 8 and 5
        // bytes, 2 go to 8-9 and 3 to 0-2.
        const qint64 at = (start_ + filled_) % capacity;
        const qint64 piece = std::min(taken - done, capacity - at);
        std::memcpy(ring_.data() + at, bytes + done, size_t(piece));
        done += piece;
        filled_ += piece;
    }
    return taken;
}

qint64 SoundBuffer::read(char* bytes, qint64 length) {
    std::lock_guard lock(mutex_);
    const qint64 capacity = qint64(ring_.size());
    const qint64 given = std::min(length, filled_);
    for (qint64 done = 0; done < given;) {
        const qint64 piece = std::min(given - done, capacity - start_);
        std::memcpy(bytes + done, ring_.data() + start_, size_t(piece));
        done += piece;
        start_ = (start_ + piece) % capacity;
        filled_ -= piece;
    }
    // Handed on in stretches, each timed by the mark it follows.
    for (qint64 done = 0; done < given;) {
        while (marks_.size() > 1 && marks_[1].writtenAt <= readTotal_) {
            marks_.pop_front();
        }
        qint64 piece = given - done;
        if (marks_.size() > 1) {
            // A stretch never crosses the next mark: reading 300 bytes with marks at 0 and 192
            // hands 192 bytes timed by the first, then 108 by the second.
            piece = std::min(piece, marks_[1].writtenAt - readTotal_);
        }
        const std::optional<qint64> at =
            marks_.empty() || marks_.front().writtenAt > readTotal_
                ? std::nullopt
                : std::optional(marks_.front().microseconds +
                                format_.microsecondsOf(readTotal_ - marks_.front().writtenAt));
        hand(piece, at);
        readTotal_ += piece;
        done += piece;
    }
    return given;
}

qint64 SoundBuffer::filledBytes() const {
    std::lock_guard lock(mutex_);
    return filled_;
}

qint64 SoundBuffer::freeBytes() const {
    std::lock_guard lock(mutex_);
    return qint64(ring_.size()) - filled_;
}

// handed_ and handedTotal_ are kept, as the device still holds what it was handed; the new
// restarts_ keeps that sound from timing the new.
void SoundBuffer::restart() {
    std::lock_guard lock(mutex_);
    start_ = 0;
    filled_ = 0;
    ++restarts_;
    writtenTotal_ = 0;
    readTotal_ = 0;
    marks_.clear();
    // Until the device says again, it has played none of the new sound.
    heard_.microseconds.reset();
    heard_.sounding = false;
}

void SoundBuffer::handedSilence(qint64 length) {
    if (length <= 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!handed_.empty() && !handed_.back().microseconds) {
        handed_.back().length += length;
        handedTotal_ += length;
    } else {
        hand(length, std::nullopt);
    }
}

// Runs with mutex_ held, from read() and handedSilence(); past 512 records the oldest is dropped.
void SoundBuffer::hand(qint64 length, std::optional<qint64> microseconds) {
    handed_.push_back({handedTotal_, length, microseconds, restarts_});
    handedTotal_ += length;
    if (handed_.size() > longestHandedRecord) {
        handed_.pop_front();
    }
}

void SoundBuffer::deviceHolds(qint64 heldBytes) {
    std::lock_guard lock(mutex_);
    // A device claiming more than it was handed counts as having played nothing.
    heldBytes = std::clamp<qint64>(heldBytes, 0, handedTotal_);
    const qint64 played = handedTotal_ - heldBytes;
    playedTotal_ = played;
    // What has been played whole is forgotten, but for where its sound ended; the last
    // played to its end still tells where the device is.
    while (!handed_.empty() && handed_.front().handedAt + handed_.front().length < played) {
        const Handed& done = handed_.front();
        if (done.microseconds) {
            lastSounded_ = *done.microseconds + format_.microsecondsOf(done.length);
            lastSoundedRestarts_ = done.restarts;
        }
        handed_.pop_front();
    }
    Heard heard;
    heard.at = Clock::now();
    heard.heldMicroseconds = format_.microsecondsOf(heldBytes);
    // With 1,000 bytes handed and 400 held, 600 are played; a timed record from 500 at 2,000,000
    // µs gives 2,000,000 plus microsecondsOf(100), 520 µs at 48,000 Hz stereo signed16.
    if (!handed_.empty() && handed_.front().handedAt <= played && handed_.front().microseconds) {
        const Handed& playing = handed_.front();
        if (playing.restarts == restarts_) {
            heard.microseconds =
                *playing.microseconds + format_.microsecondsOf(played - playing.handedAt);
            heard.sounding = true;
        }
    } else if (lastSounded_ && lastSoundedRestarts_ == restarts_) {
        // Silence between sounds: the video's sound stands where it last stopped.
        heard.microseconds = lastSounded_;
    }
    heard_ = heard;
}

bool SoundBuffer::deviceHoldsEarlierSound() const {
    std::lock_guard lock(mutex_);
    return std::any_of(handed_.begin(), handed_.end(), [this](const Handed& handed) {
        // True while timed sound handed before the last restart is still unplayed.
        return handed.microseconds && handed.restarts != restarts_ &&
               handed.handedAt + handed.length > playedTotal_;
    });
}

void SoundBuffer::setDeviceAudible(bool audible) {
    std::lock_guard lock(mutex_);
    audible_ = audible;
}

SoundBuffer::Heard SoundBuffer::heard() const {
    std::lock_guard lock(mutex_);
    Heard heard = heard_;
    // Judged when asked, against when deviceHolds() last ran.
    heard.lately = Clock::now() - heard_.at < heardLately;
    heard.audible = audible_;
    return heard;
}

}  // namespace sorvela
