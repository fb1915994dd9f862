#include "platform/video/SoundBuffer.h"

#include <algorithm>
#include <cstring>

namespace sorvela {

int SoundFormat::bytesPerFrame() const {
    const int bytes = sample == Sample::unsigned8 ? 1 : sample == Sample::signed16 ? 2 : 4;
    return bytes * channels;
}

qint64 SoundFormat::bytesFor(qint64 microseconds) const {
    return microseconds * sampleRate / 1'000'000 * bytesPerFrame();
}

qint64 SoundFormat::microsecondsOf(qint64 bytes) const {
    return bytes / bytesPerFrame() * 1'000'000 / std::max(sampleRate, 1);
}

SoundBuffer::SoundBuffer(qint64 capacityBytes)
    : ring_(size_t(std::max<qint64>(capacityBytes, 1))) {}

qint64 SoundBuffer::write(const char* bytes, qint64 length) {
    std::lock_guard lock(mutex_);
    const qint64 capacity = qint64(ring_.size());
    const qint64 taken = std::min(length, capacity - filled_);
    for (qint64 done = 0; done < taken;) {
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

void SoundBuffer::clear() {
    std::lock_guard lock(mutex_);
    start_ = 0;
    filled_ = 0;
}

}  // namespace sorvela
