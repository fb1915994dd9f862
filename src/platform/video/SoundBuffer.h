#pragma once

#include <QtGlobal>

#include <mutex>
#include <vector>

namespace sorvela {

// How the sound device takes its samples: interleaved, at this rate and count of
// channels.
struct SoundFormat {
    enum class Sample { unsigned8, signed16, signed32, float32 };
    int sampleRate = 48000;
    int channels = 2;
    Sample sample = Sample::signed16;

    int bytesPerFrame() const;
    qint64 bytesFor(qint64 microseconds) const;
    qint64 microsecondsOf(qint64 bytes) const;
};

// The decoded sound a playback has ready for the sound device: a ring of a fixed size,
// filled by the playback's thread and read by the device's, neither of which ever waits
// for the other.
class SoundBuffer {
public:
    explicit SoundBuffer(qint64 capacityBytes);

    // Takes as much of `bytes` as there is room for; returns how much that was.
    qint64 write(const char* bytes, qint64 length);
    // Gives what there is, at most `length` bytes.
    qint64 read(char* bytes, qint64 length);
    qint64 filledBytes() const;
    qint64 freeBytes() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<char> ring_;
    qint64 start_ = 0;
    qint64 filled_ = 0;
};

}  // namespace sorvela
