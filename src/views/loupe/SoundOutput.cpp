#include "views/loupe/SoundOutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>

#include "platform/video/VideoPlayback.h"

namespace sorvela {
namespace {

// What the device is asked to hold: enough to ride out a busy machine, little enough
// that play starts soon and a seek is heard soon.
constexpr qint64 deviceBufferMicroseconds = 150'000;
// How often the device is asked how far it has played.
constexpr int reportMilliseconds = 10;
// A device that has played nothing for this long while it plays has stalled for good: a
// sound server may leave a new stream waiting a while for its device, never this long.
constexpr auto longestStall = std::chrono::seconds(3);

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

// The thread every video's sound device is made, driven and closed in. It lives as long
// as the process: closing a device may still be under way as the app quits.
QThread* soundThread() {
    static QThread* const thread = [] {
        auto* started = new QThread;
        started->setObjectName(QStringLiteral("Sound"));
        started->start();
        return started;
    }();
    return thread;
}

// What the device reads: the playback's sound, and silence where there is none yet.
class SoundSource : public QIODevice {
public:
    SoundSource(SoundBuffer& buffer, char silence) : buffer_(buffer), silence_(silence) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }
    // All it has handed to the device.
    qint64 handed() const { return handed_; }

protected:
    qint64 readData(char* data, qint64 length) override {
        const qint64 given = buffer_.read(data, length);
        std::memset(data + given, silence_, size_t(length - given));
        buffer_.handedSilence(length - given);
        handed_ += length;
        return length;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SoundBuffer& buffer_;
    const char silence_;
    qint64 handed_ = 0;
};

}  // namespace

// The sound device of one playback, on the sound thread.
class SoundOutput::Device : public QObject {
public:
    explicit Device(std::shared_ptr<VideoPlayback> playback)
        : playback_(std::move(playback)), format_(*playback_->soundFormat()) {
        reports_.setInterval(reportMilliseconds);
        reports_.setTimerType(Qt::PreciseTimer);
        connect(&reports_, &QTimer::timeout, this, &Device::report);
    }

    ~Device() override {
        playback_->sound().setDeviceAudible(false);
        if (sink_) {
            sink_->stop();
        }
    }

    void setPlaying(bool playing) {
        playing_ = playing;
        movedAt_.reset();  // a paused device is not stalled
        if (!playing) {
            if (sink_) {
                sink_->suspend();
            }
            reports_.stop();
        } else if (!sink_) {
            start();
        } else {
            // What it held when paused is of another place once the video was sought.
            if (sink_->state() != QAudio::StoppedState &&
                playback_->sound().deviceHoldsEarlierSound()) {
                startAfresh();
            } else {
                sink_->resume();
            }
            reports_.start();
        }
        followState();
    }

    void setMuted(bool muted) {
        muted_ = muted;
        if (sink_) {
            sink_->setVolume(muted ? 0.0 : 1.0);
        }
        followState();
    }

    QThread* madeIn() const { return madeIn_; }

private:
    void start() {
        QAudioFormat audio;
        audio.setSampleRate(format_.sampleRate);
        audio.setChannelCount(format_.channels);
        audio.setSampleFormat(qtSampleOf(format_.sample));
        sink_ = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), audio);
        madeIn_ = sink_->thread();
        connect(sink_.get(), &QAudioSink::stateChanged, this, &Device::followState);
        sink_->setBufferSize(format_.bytesFor(deviceBufferMicroseconds));
        sink_->setVolume(muted_ ? 0.0 : 1.0);
        startReading();
        reports_.start();
    }

    // The device reads from a source of its own, which counts what it was handed from the
    // start of the device's stream.
    void startReading() {
        source_ = std::make_unique<SoundSource>(
            playback_->sound(), format_.sample == SoundFormat::Sample::unsigned8 ? '\x80' : '\0');
        sink_->start(source_.get());
    }

    // Drops what the device holds, sound from before a seek, by closing its stream and
    // opening another, which plays from nothing. The pictures need not hear of it.
    void startAfresh() {
        movedAt_.reset();
        {
            const QSignalBlocker quiet(sink_.get());
            sink_->stop();
            startReading();
        }
        playback_->sound().deviceHolds(0);
        followState();
    }

    // Pictures keep to the device only while it plays aloud.
    void followState() {
        const bool running = sink_ && sink_->error() != QAudio::FatalError &&
                             sink_->error() != QAudio::OpenError &&
                             sink_->state() != QAudio::StoppedState;
        playback_->sound().setDeviceAudible(playing_ && !muted_ && running);
    }

    // What it was handed less what it has played (its own buffer, the server's and the
    // sound card's), as the device tells it.
    void report() {
        if (!sink_ || sink_->state() == QAudio::StoppedState) {
            return;
        }
        if (playback_->sound().deviceHoldsEarlierSound()) {
            startAfresh();
            return;
        }
        const qint64 played = format_.bytesFor(sink_->processedUSecs());
        const auto now = std::chrono::steady_clock::now();
        if (played != lastPlayed_ || !movedAt_) {
            lastPlayed_ = played;
            movedAt_ = now;
        } else if (now - *movedAt_ > longestStall) {
            startAfresh();
            return;
        }
        playback_->sound().deviceHolds(source_->handed() - played);
    }

    const std::shared_ptr<VideoPlayback> playback_;  // its buffer lasts while the device reads it
    const SoundFormat format_;
    std::unique_ptr<SoundSource> source_;
    std::unique_ptr<QAudioSink> sink_;
    QTimer reports_{this};
    bool playing_ = false;
    bool muted_ = false;
    // What it had played when it last moved on, and when that was; none since it started.
    qint64 lastPlayed_ = 0;
    std::optional<std::chrono::steady_clock::time_point> movedAt_;
    std::atomic<QThread*> madeIn_{nullptr};
};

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
    : QObject(parent), device_(new Device(std::move(playback))) {
    device_->moveToThread(soundThread());
}

SoundOutput::~SoundOutput() {
    // Commands handed over before run first; then it closes there.
    device_->deleteLater();
}

void SoundOutput::setPlaying(bool playing) {
    Device* device = device_;
    QMetaObject::invokeMethod(device_, [device, playing] { device->setPlaying(playing); });
}

void SoundOutput::setMuted(bool muted) {
    Device* device = device_;
    QMetaObject::invokeMethod(device_, [device, muted] { device->setMuted(muted); });
}

QThread* SoundOutput::deviceThread() const {
    return device_->madeIn();
}

}  // namespace sorvela
