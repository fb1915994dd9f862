#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <vector>

namespace sorvela::test {

// A PulseAudio server of the test's own whose one sink plays into nothing, 16-bit stereo at
// `recordedRate`, and a recording of what that sink plays. While it lives, PULSE_SERVER leads the
// app's sound there; the app's first use of a sound device must come after it started. Check
// `skipReason()`.
class PrivateSoundServer {
public:
    static constexpr int recordedRate = 48000;

    enum class DeviceStart {
        prompt,
        // The sink idles in blocks of two seconds, as pulseaudio's null sink does when no one
        // asks it for less: a new or resumed stream waits up to that long for its first
        // sound, as a real device waking from power saving may. Its recording then comes in
        // blocks as long.
        slow,
    };

    explicit PrivateSoundServer(DeviceStart start = DeviceStart::prompt);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Empty when the server runs and its sink is being recorded.
    QString skipReason() const { return skipReason_; }
    // What the sink played since the server started, one channel at `recordedRate`, in
    // full scale (-1 to 1).
    const std::vector<float>& recorded();

private:
    QTemporaryDir folder_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
    QFile recording_;
    QByteArray previousServer_;
    bool hadServer_ = false;
    QString skipReason_;
    QByteArray pending_;
    std::vector<float> recorded_;
};

}  // namespace sorvela::test
