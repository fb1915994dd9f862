/*
 * Builds the loupe's video view: a frame view above a row of controls, driving a VideoPlayer that
 * setUrl replaces for each file. The controls read the player only in showPlaybackState,
 * showPosition and showMuted. Those run on the player's signals and at construction, when, with no
 * player, they show a disabled play button and "0:00 / 0:00". User actions on the buttons and
 * slider are forwarded to the player when one exists. The mute state lives in the button and
 * carries over to each new player.
 */
#include "views/loupe/LoupeVideoPlayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "views/loupe/TimelineSlider.h"
#include "views/loupe/VideoFrameView.h"
#include "views/loupe/VideoPlayer.h"

namespace sorvela {

namespace {

// The buttons never take keyboard focus when clicked.
QToolButton* controlButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

// Negative times clamp to 0 and are cut to whole seconds; only seconds, and minutes in the hour
// form, are padded to two digits. 65 000 ms gives "1:05"; with hours, 3 725 000 ms gives
// "1:02:05".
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
      position_(new TimelineSlider(this)),
      time_(new QLabel(this)),
      muteButton_(controlButton(this)) {
    position_->setFocusPolicy(Qt::NoFocus);
    // The range stays empty until a duration is reported.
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
    // The bottom margin holds the controls above the space the info bar covers.
    layout->setContentsMargins(0, 0, 0, bottomPadding);
    layout->setSpacing(0);
    layout->addWidget(frames_, 1);
    layout->addLayout(controls);

    connect(playButton_, &QToolButton::clicked, this, &LoupeVideoPlayer::togglePlayback);
    // Every move the user makes (a click on the track, a drag, the wheel) seeks; the
    // positions the player reports only move the handle.
    connect(position_, &QSlider::actionTriggered, this, [this] {
        if (player_) {
            player_->setPosition(position_->sliderPosition());
        }
    });
    // The icon is refreshed even with no player, so the button's look always matches its checked
    // state.
    connect(muteButton_, &QToolButton::toggled, this, [this](bool muted) {
        if (player_) {
            player_->setMuted(muted);
        }
        showMuted();
    });
    // When the frame view is resized, the player gets the new target size in device pixels.
    connect(frames_, &VideoFrameView::resized, this, [this] {
        if (player_) {
            player_->setShownSize(shownSize());
        }
    });
    showPlaybackState();
    showPosition();
    showMuted();
}

// The player stops its playback, which ends by itself: leaving never waits for a decoder.
LoupeVideoPlayer::~LoupeVideoPlayer() = default;

// Assigning player_ destroys the previous player, and its connections go with it. The frames are
// cleared and the rotation reset, so the last video's picture does not linger. Mute stays disabled
// until a status report says whether the file has sound.
void LoupeVideoPlayer::setUrl(const QString& url) {
    url_ = url;
    frames_->clear();
    frames_->setRotation(0);
    player_ = std::make_unique<VideoPlayer>(url, shownSize());
    VideoPlayer* player = player_.get();
    player->setMuted(muteButton_->isChecked());
    connect(player, &VideoPlayer::frameChanged, frames_, &VideoFrameView::setFrame);
    // The raw pointer is only used while the player exists: the connection ends when the player,
    // its sender, is destroyed.
    connect(player, &VideoPlayer::statusChanged, this, [this, player] {
        frames_->setRotation(player->rotation());
        muteButton_->setEnabled(player->hasSound());
        showPlaybackState();
        showPosition();
    });
    connect(player, &VideoPlayer::playingChanged, this, &LoupeVideoPlayer::showPlaybackState);
    connect(player, &VideoPlayer::positionChanged, this, &LoupeVideoPlayer::showPosition);
    muteButton_->setEnabled(false);
    showPlaybackState();
    showPosition();
}

// The logical size times the pixel ratio: 800×450 at ratio 2 gives 1600×900.
QSize LoupeVideoPlayer::shownSize() const {
    return frames_->size() * frames_->devicePixelRatioF();
}

// The hour form is chosen by duration, so both times share one format: 5 s into a 2-hour video
// reads "0:00:05 / 2:00:00".
QString LoupeVideoPlayer::timeText(qint64 positionMs, qint64 durationMs) {
    const bool withHours = durationMs >= 3600 * 1000;
    return clockText(positionMs, withHours) + QStringLiteral(" / ") +
           clockText(durationMs, withHours);
}

// Leaving the screen pauses the video; it does not resume by itself.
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
    if (player_->isPlaying()) {
        player_->pause();
    } else {
        player_->play();
    }
}

void LoupeVideoPlayer::showPlaybackState() {
    const bool playing = player_ && player_->isPlaying();
    playButton_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playButton_->setToolTip(playing ? Texts::localized("Pause") : Texts::localized("Play"));
    // Play is enabled only when there is a player whose status is not failed.
    playButton_->setEnabled(player_ && player_->status() != VideoPlayer::Status::failed);
}

void LoupeVideoPlayer::showPosition() {
    const qint64 duration = player_ ? player_->duration() : 0;
    const qint64 position = player_ ? player_->position() : 0;
    // The range is reset on every report, since the duration may only become known after loading.
    // While the user holds the handle, position reports leave it in place, but the time label
    // still updates.
    position_->setRange(0, static_cast<int>(duration));
    if (!position_->isSliderDown()) {
        position_->setValue(static_cast<int>(position));
    }
    time_->setText(timeText(position, duration));
}

void LoupeVideoPlayer::showMuted() {
    // The icon follows the button's checked state, which is also what each new player is muted
    // from.
    const bool muted = muteButton_->isChecked();
    muteButton_->setIcon(
        style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
}

}  // namespace sorvela
