/*
 * Starts a VideoPlayback whose observer callbacks run on the playback's thread and each post the
 * real work to the main thread, guarded by a QPointer to this object. opened() records the file's
 * facts and creates a SoundOutput only when the file has sound. takeFrame() pulls the announced
 * frame and publishes it with its position. play, pause, seek and mute go to the playback and are
 * mirrored in fields, and setPlaying() keeps the sound output and playingChanged in step.
 */
#include "views/loupe/VideoPlayer.h"

#include <QPointer>

#include "platform/MainThread.h"
#include "platform/video/VideoPlayback.h"
#include "views/loupe/SoundOutput.h"

namespace sorvela {

VideoPlayer::VideoPlayer(const QString& path, QSize shown, QObject* parent) : QObject(parent) {
    // Taken here, on the main thread; the playback's thread only passes it on.
    const QPointer<VideoPlayer> guard(this);
    VideoPlayback::Observer observer;
    observer.opened = [guard](const VideoPlayback::Facts& facts) {
        MainThread::post(guard, [guard, facts] {
            guard->opened(facts.durationMs, facts.rotation, facts.hasSound);
        });
    };
    // The callback only says a frame is ready; the image itself is fetched on the main thread by
    // takeFrame().
    observer.frameReady = [guard] { MainThread::post(guard, [guard] { guard->takeFrame(); }); };
    observer.ended = [guard] { MainThread::post(guard, [guard] { guard->ended(); }); };
    observer.failed = [guard] { MainThread::post(guard, [guard] { guard->failed(); }); };
    playback_ = VideoPlayback::start(path, shown, SoundOutput::deviceFormat(), std::move(observer));
}

VideoPlayer::~VideoPlayer() {
    playback_->stop();
}

void VideoPlayer::opened(qint64 durationMs, int rotation, bool hasSound) {
    durationMs_ = durationMs;
    rotation_ = rotation;
    if (hasSound) {
        sound_ = std::make_unique<SoundOutput>(playback_);
        sound_->setMuted(muted_);
        // Play may have been asked while the file opened.
        if (playing_) {
            sound_->setPlaying(true);
        }
    }
    status_ = Status::ready;
    emit statusChanged();
    emit positionChanged();
}

void VideoPlayer::takeFrame() {
    // An empty result means no frame is waiting; position and signals are then left alone.
    auto frame = playback_->takeFrame();
    if (!frame) {
        return;
    }
    positionMs_ = frame->positionMs;
    emit frameChanged(frame->image);
    emit positionChanged();
}

void VideoPlayer::ended() {
    // The position is raised to at least the duration, so the slider ends at the end: a last frame
    // stamped 9960 ms in a 10000 ms file leaves the position at 10000.
    positionMs_ = std::max(positionMs_, durationMs_);
    setPlaying(false);
    emit positionChanged();
}

void VideoPlayer::failed() {
    status_ = Status::failed;
    setPlaying(false);
    emit statusChanged();
}

void VideoPlayer::play() {
    // Asked while it opens, it plays from its first picture.
    if (status_ == Status::failed || playing_) {
        return;
    }
    playback_->play();
    setPlaying(true);
}

void VideoPlayer::pause() {
    if (!playing_) {
        return;
    }
    playback_->pause();
    setPlaying(false);
}

void VideoPlayer::setPlaying(bool playing) {
    // Repeated calls with the same value do nothing, so playingChanged is emitted only on a real
    // change.
    if (playing == playing_) {
        return;
    }
    playing_ = playing;
    if (sound_) {
        sound_->setPlaying(playing);
    }
    emit playingChanged();
}

void VideoPlayer::setPosition(qint64 positionMs) {
    if (status_ != Status::ready) {
        return;
    }
    // For a duration of 10000 ms, a request for 12000 becomes 10000 and -5 becomes 0.
    positionMs_ = std::clamp<qint64>(positionMs, 0, durationMs_);
    playback_->seek(positionMs_);
    emit positionChanged();
}

void VideoPlayer::setMuted(bool muted) {
    // The flag is kept so that a SoundOutput made later in opened() starts muted or not as asked.
    muted_ = muted;
    if (sound_) {
        sound_->setMuted(muted);
    }
}

void VideoPlayer::setShownSize(QSize shown) {
    playback_->setShownSize(shown);
}

}  // namespace sorvela
