#include "views/loupe/LoupeVideoPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/VideoRotation.h"
#include "utilities/FutureCompletion.h"
#include "views/loupe/VideoFirstFrame.h"
#include "views/loupe/VideoFrameView.h"

namespace sorvela {

namespace {

QToolButton* controlButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

QString clockText(qint64 ms, bool withHours) {
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (withHours) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

LoupeVideoPlayer::LoupeVideoPlayer(QWidget* parent)
    : QWidget(parent),
      frames_(new VideoFrameView(this)),
      playButton_(controlButton(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      time_(new QLabel(this)),
      muteButton_(controlButton(this)) {
    position_->setFocusPolicy(Qt::NoFocus);
    position_->setRange(0, 0);
    muteButton_->setCheckable(true);
    muteButton_->setToolTip(Texts::localized("Mute"));
    time_->setTextFormat(Qt::PlainText);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(12, 6, 12, 6);
    controls->addWidget(playButton_);
    controls->addWidget(position_, 1);
    controls->addWidget(time_);
    controls->addWidget(muteButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, bottomPadding);
    layout->setSpacing(0);
    layout->addWidget(frames_, 1);
    layout->addLayout(controls);

    connect(playButton_, &QToolButton::clicked, this, &LoupeVideoPlayer::togglePlayback);
    connect(position_, &QSlider::sliderMoved, this, [this](int ms) {
        if (player_) {
            player_->setPosition(ms);
        }
    });
    connect(muteButton_, &QToolButton::toggled, this, [this](bool muted) {
        if (audio_) {
            audio_->setMuted(muted);
        }
        showMuted();
    });
    showPlaybackState();
    showPosition();
    showMuted();
}

LoupeVideoPlayer::~LoupeVideoPlayer() {
    if (player_) {
        player_->pause();
    }
}

void LoupeVideoPlayer::setUrl(const QString& url) {
    if (player_) {
        player_->pause();
    }
    url_ = url;
    frames_->clear();
    frames_->setRotation(0);
    // Until the user plays the video, only its first frame can show it.
    delete firstFrame_;
    firstFrame_ = new VideoFirstFrame(url, this);
    connect(firstFrame_, &VideoFirstFrame::arrived, this, [this](const QImage& frame) {
        // A user quick to press Play already sees the player's own frames.
        if (frames_->frame().isNull()) {
            frames_->setFrame(frame);
        }
    });
    // Each player gets a sink of its own: the frames the old one sent on their way before
    // its pause go with its sink instead of showing over the new video.
    auto sink = std::make_unique<QVideoSink>();
    connect(sink.get(), &QVideoSink::videoFrameChanged, sink.get(),
            [this](const QVideoFrame& frame) {
                if (frame.isValid()) {
                    frames_->setFrame(frame.toImage());
                }
            });
    // The old player goes after the new one is in place, so its last signals find a
    // player that is no longer ours and are ignored.
    auto player = std::make_unique<QMediaPlayer>();
    std::unique_ptr<QAudioOutput> audio;
    // Without a sound device Qt 6.4's FFmpeg backend crashes in its audio thread, so the
    // video then plays silent.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        audio = std::make_unique<QAudioOutput>();
        audio->setMuted(muteButton_->isChecked());
        player->setAudioOutput(audio.get());
    }
    muteButton_->setEnabled(audio != nullptr);
    player->setVideoSink(sink.get());
    QMediaPlayer* current = player.get();
    connect(current, &QMediaPlayer::playbackStateChanged, this,
            &LoupeVideoPlayer::showPlaybackState);
    connect(current, &QMediaPlayer::positionChanged, this, &LoupeVideoPlayer::showPosition);
    connect(current, &QMediaPlayer::durationChanged, this, &LoupeVideoPlayer::showPosition);
    connect(current, &QMediaPlayer::metaDataChanged, this, [this, current] {
        const QVariant rotation = current->metaData().value(QMediaMetaData::Orientation);
        if (rotation.isValid()) {
            frames_->setRotation(rotation.toInt());
        }
    });
    std::swap(player_, player);
    if (player) {
        player->disconnect(this);
    }
    player.reset();
    sink_ = std::move(sink);
    audio_ = std::move(audio);
    player_->setSource(QUrl::fromLocalFile(url));
    // Qt's players do not say how a phone's video is turned; the file does.
    auto rotation = TaskExecutor::shared().run(TaskPriority::userInitiated,
                                               [url] { return videoRotation(url); });
    applyWhenFinished(rotation, this, [this, url](int degrees) {
        if (url_ == url && degrees != 0) {
            frames_->setRotation(degrees);
        }
    });
    showPlaybackState();
    showPosition();
}

QString LoupeVideoPlayer::timeText(qint64 positionMs, qint64 durationMs) {
    const bool withHours = durationMs >= 3600 * 1000;
    return clockText(positionMs, withHours) + QStringLiteral(" / ") +
           clockText(durationMs, withHours);
}

void LoupeVideoPlayer::hideEvent(QHideEvent* event) {
    if (player_) {
        player_->pause();
    }
    QWidget::hideEvent(event);
}

void LoupeVideoPlayer::togglePlayback() {
    if (!player_) {
        return;
    }
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
    } else {
        player_->play();
    }
}

void LoupeVideoPlayer::showPlaybackState() {
    const bool playing = player_ && player_->playbackState() == QMediaPlayer::PlayingState;
    playButton_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playButton_->setToolTip(playing ? Texts::localized("Pause") : Texts::localized("Play"));
    playButton_->setEnabled(player_ != nullptr);
}

void LoupeVideoPlayer::showPosition() {
    const qint64 duration = player_ ? player_->duration() : 0;
    const qint64 position = player_ ? player_->position() : 0;
    position_->setRange(0, static_cast<int>(duration));
    if (!position_->isSliderDown()) {
        position_->setValue(static_cast<int>(position));
    }
    time_->setText(timeText(position, duration));
}

void LoupeVideoPlayer::showMuted() {
    const bool muted = muteButton_->isChecked();
    muteButton_->setIcon(
        style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
}

}  // namespace sorvela
