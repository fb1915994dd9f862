#pragma once

#include <QAudioFormat>
#include <QObject>

#include <memory>
#include <optional>

class QAudioSink;

namespace sorvela {

class VideoPlayback;
struct SoundFormat;

// Plays a video's sound on the default sound device: the device takes, on the main
// thread, what the playback's thread has decoded into its buffer, and silence while the
// buffer is empty, so it never waits for the decoder.
class SoundOutput : public QObject {
    Q_OBJECT

public:
    // The format the default device takes; none without a sound device.
    static std::optional<SoundFormat> deviceFormat();

    SoundOutput(std::shared_ptr<VideoPlayback> playback, QObject* parent = nullptr);
    ~SoundOutput() override;

    void setPlaying(bool playing);
    void setMuted(bool muted);

private:
    std::shared_ptr<VideoPlayback> playback_;  // its buffer lasts while the device reads it
    std::unique_ptr<QIODevice> source_;
    std::unique_ptr<QAudioSink> sink_;
    bool started_ = false;
};

}  // namespace sorvela
