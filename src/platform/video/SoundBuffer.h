#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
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
//
// What is written is marked with the video's time it plays at, so the device side can
// tell which moment of the video it is playing: it says what it has read and how much of
// that it still holds, and the playback's thread times its pictures by it.
class SoundBuffer {
public:
    using Clock = std::chrono::steady_clock;

    // Where the device was in the video's sound when it last said.
    struct Heard {
        // It said so lately, and plays aloud: pictures may follow it.
        bool lately = false;
        bool audible = false;
        // The video's time it played at `at`; none until the first of the sound written
        // since the last restart has come out of it.
        std::optional<qint64> microseconds;
        // Whether that was sound from the ring rather than silence it was given meanwhile.
        bool sounding = false;
        Clock::time_point at;
        // What it had been handed and had not played yet.
        qint64 heldMicroseconds = 0;
    };

    explicit SoundBuffer(qint64 capacityBytes, SoundFormat format = {});

    // Takes as much of `bytes` as there is room for; returns how much that was. The first
    // of them plays at `microseconds` of the video, when given; else they follow on.
    qint64 write(const char* bytes, qint64 length,
                 std::optional<qint64> microseconds = std::nullopt);
    // Gives what there is, at most `length` bytes.
    qint64 read(char* bytes, qint64 length);
    qint64 filledBytes() const;
    qint64 freeBytes() const;
    // Empties the ring for sound from another place: what the device still holds of the
    // sound before no longer tells the time.
    void restart();

    // The device side: silence handed to the device while the ring was empty.
    void handedSilence(qint64 length);
    // The device side: of all it was handed, it still holds `heldBytes`, unplayed.
    void deviceHolds(qint64 heldBytes);
    // The device side: whether, when it last said, it held sound of the ring from before
    // the last restart, or has been handed some since: sound of another place, to drop.
    bool deviceHoldsEarlierSound() const;
    // Whether the device plays aloud; a muted or stopped one keeps no time for pictures.
    void setDeviceAudible(bool audible);
    Heard heard() const;

private:
    // A stretch of what the device was handed, from `handedAt` on: the ring's sound
    // from `microseconds` on, or silence (none).
    struct Handed {
        qint64 handedAt = 0;
        qint64 length = 0;
        std::optional<qint64> microseconds;
        quint64 restarts = 0;
    };
    // Where a write's first byte went, and the video's time it plays at.
    struct Mark {
        qint64 writtenAt = 0;
        qint64 microseconds = 0;
    };
    void hand(qint64 length, std::optional<qint64> microseconds);

    const SoundFormat format_;
    mutable std::mutex mutex_;
    std::vector<char> ring_;
    qint64 start_ = 0;
    qint64 filled_ = 0;

    quint64 restarts_ = 0;
    qint64 writtenTotal_ = 0;  // all written and read since the last restart
    qint64 readTotal_ = 0;
    std::deque<Mark> marks_;   // the last one read from, then those not reached yet
    qint64 handedTotal_ = 0;   // all the device was handed
    qint64 playedTotal_ = 0;   // of that, what it had played when it last said
    std::deque<Handed> handed_;
    bool audible_ = false;
    Heard heard_;
    // The end of the ring's sound it last played, and the restart that sound came after.
    std::optional<qint64> lastSounded_;
    quint64 lastSoundedRestarts_ = 0;
};

}  // namespace sorvela
