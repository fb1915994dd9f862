#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace sorvela {

class SoundOutput;
class VideoPlayback;

// One video of the loupe, on the main thread: what the view shows of its playback, and
// the commands it gives. The file is read on the playback's own thread, and nothing here
// waits for that thread: going away stops the playback, which ends by itself.
class VideoPlayer : public QObject {
    Q_OBJECT

public:
    enum class Status {
        opening,  // reading the file, up to its first picture
        ready,    // its first picture has arrived
        failed,   // it has no picture to show: unreadable, damaged, or too large
    };

    // Starts reading `path`, its pictures fitted into `shown` device pixels.
    VideoPlayer(const QString& path, QSize shown, QObject* parent = nullptr);
    ~VideoPlayer() override;

    Status status() const { return status_; }
    bool isPlaying() const { return playing_; }
    qint64 duration() const { return durationMs_; }
    qint64 position() const { return positionMs_; }
    // Clockwise degrees that stand its pictures upright.
    int rotation() const { return rotation_; }
    // Whether its sound is played: it has sound, and there is a sound device.
    bool hasSound() const { return sound_ != nullptr; }

    void play();
    void pause();
    void setPosition(qint64 positionMs);
    void setMuted(bool muted);
    void setShownSize(QSize shown);

signals:
    void frameChanged(const QImage& frame);
    void statusChanged();
    void playingChanged();
    void positionChanged();

private:
    void opened(qint64 durationMs, int rotation, bool hasSound);
    void takeFrame();
    void ended();
    void failed();
    void setPlaying(bool playing);

    std::shared_ptr<VideoPlayback> playback_;
    std::unique_ptr<SoundOutput> sound_;
    Status status_ = Status::opening;
    bool playing_ = false;
    bool muted_ = false;
    qint64 durationMs_ = 0;
    qint64 positionMs_ = 0;
    int rotation_ = 0;
};

}  // namespace sorvela
