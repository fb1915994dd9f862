#include "views/loupe/SoundOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

#include <cstring>
#include <limits>

#include "platform/video/VideoPlayback.h"

namespace sorvela {
namespace {

std::optional<SoundFormat::Sample> sampleOf(QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8:
            return SoundFormat::Sample::unsigned8;
        case QAudioFormat::Int16:
            return SoundFormat::Sample::signed16;
        case QAudioFormat::Int32:
            return SoundFormat::Sample::signed32;
        case QAudioFormat::Float:
            return SoundFormat::Sample::float32;
        default:
            return std::nullopt;
    }
}

QAudioFormat::SampleFormat qtSampleOf(SoundFormat::Sample sample) {
    switch (sample) {
        case SoundFormat::Sample::unsigned8:
            return QAudioFormat::UInt8;
        case SoundFormat::Sample::signed16:
            return QAudioFormat::Int16;
        case SoundFormat::Sample::signed32:
            return QAudioFormat::Int32;
        case SoundFormat::Sample::float32:
            return QAudioFormat::Float;
    }
    return QAudioFormat::Int16;
}

// What the device reads: the playback's sound, and silence where there is none yet.
class SoundSource : public QIODevice {
public:
    SoundSource(SoundBuffer& buffer, char silence) : buffer_(buffer), silence_(silence) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }

protected:
    qint64 readData(char* data, qint64 length) override {
        const qint64 given = buffer_.read(data, length);
        std::memset(data + given, silence_, size_t(length - given));
        return length;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SoundBuffer& buffer_;
    const char silence_;
};

}  // namespace

std::optional<SoundFormat> SoundOutput::deviceFormat() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return std::nullopt;
    }
    const QAudioFormat preferred = device.preferredFormat();
    const auto sample = sampleOf(preferred.sampleFormat());
    if (!sample || preferred.sampleRate() <= 0 || preferred.channelCount() <= 0) {
        return std::nullopt;
    }
    return SoundFormat{preferred.sampleRate(), preferred.channelCount(), *sample};
}

SoundOutput::SoundOutput(std::shared_ptr<VideoPlayback> playback, QObject* parent)
    : QObject(parent), playback_(std::move(playback)) {
    const SoundFormat format = *playback_->soundFormat();
    QAudioFormat audio;
    audio.setSampleRate(format.sampleRate);
    audio.setChannelCount(format.channels);
    audio.setSampleFormat(qtSampleOf(format.sample));
    source_ = std::make_unique<SoundSource>(
        playback_->sound(), format.sample == SoundFormat::Sample::unsigned8 ? '\x80' : '\0');
    sink_ = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), audio);
}

SoundOutput::~SoundOutput() {
    sink_->stop();
}

void SoundOutput::setPlaying(bool playing) {
    if (!playing) {
        sink_->suspend();
    } else if (!started_) {
        started_ = true;
        sink_->start(source_.get());
    } else {
        sink_->resume();
    }
}

void SoundOutput::setMuted(bool muted) {
    sink_->setVolume(muted ? 0.0 : 1.0);
}

}  // namespace sorvela
