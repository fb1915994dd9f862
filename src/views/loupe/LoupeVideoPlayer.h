#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QToolButton;

namespace sorvela {

class VideoFrameView;
class VideoPlayer;

// The focused video in the loupe, with our own play/pause, position, time and mute
// controls. A new file gets a new player, which shows the file's first picture as soon
// as it is decoded: playback starts only when the user asks. The player pauses when the
// view leaves the screen.
class LoupeVideoPlayer : public QWidget {
    Q_OBJECT

public:
    // Room left under the controls for the loupe's info bar.
    static constexpr int bottomPadding = 52;

    explicit LoupeVideoPlayer(QWidget* parent = nullptr);
    ~LoupeVideoPlayer() override;

    // Lets the current player go, if any, and makes a new one for `url`.
    void setUrl(const QString& url);
    const QString& url() const { return url_; }

    VideoPlayer* player() const { return player_.get(); }
    VideoFrameView* frameView() const { return frames_; }
    QToolButton* playButton() const { return playButton_; }
    QSlider* positionSlider() const { return position_; }
    QLabel* timeLabel() const { return time_; }
    QToolButton* muteButton() const { return muteButton_; }

    // "1:05 / 12:30"; hours appear when the video lasts an hour or more.
    static QString timeText(qint64 positionMs, qint64 durationMs);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void togglePlayback();
    void showPlaybackState();
    void showPosition();
    void showMuted();
    // The frame view's size in device pixels: what pictures are converted to fit.
    QSize shownSize() const;

    QString url_;
    std::unique_ptr<VideoPlayer> player_;
    VideoFrameView* frames_;
    QToolButton* playButton_;
    QSlider* position_;
    QLabel* time_;
    QToolButton* muteButton_;
};

}  // namespace sorvela
