#pragma once

#include <QObject>

#include <memory>
#include <optional>

class QThread;

namespace sorvela {

class VideoPlayback;
struct SoundFormat;

// Plays a video's sound on the default sound device: the device takes what the
// playback's thread has decoded into its buffer, and silence while the buffer is empty,
// so it never waits for the decoder; it says how far it has really played, by which the
// pictures are timed. What it still holds of the sound from before a seek is dropped.
//
// Anything that may wait on the sound server (making, starting, pausing and closing the
// device) happens on a thread kept for sound: the calls here hand it over and return at
// once, and the device closes there after this goes.
class SoundOutput : public QObject {
    Q_OBJECT

public:
    // The format the default device takes; none without a sound device.
    static std::optional<SoundFormat> deviceFormat();

    SoundOutput(std::shared_ptr<VideoPlayback> playback, QObject* parent = nullptr);
    ~SoundOutput() override;

    void setPlaying(bool playing);
    void setMuted(bool muted);

    // The thread its device was made in; none until the first play has made it.
    QThread* deviceThread() const;

private:
    class Device;
    Device* device_;  // lives on the sound thread, and is deleted there
};

}  // namespace sorvela
