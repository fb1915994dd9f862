#pragma once

#include <QImage>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QVideoSink>

namespace sorvela {

// The first frame of a video, for showing before it is played: Qt's player hands its sink
// nothing until playback starts. A player of our own, given no audio output at all so that
// not even a blip can be heard, plays the file until that frame arrives and then lets the
// file go. A file it cannot read gives no frame.
class VideoFirstFrame : public QObject {
    Q_OBJECT

public:
    VideoFirstFrame(const QString& path, QObject* parent = nullptr);
    ~VideoFirstFrame() override;

signals:
    void arrived(const QImage& frame);

private:
    void stop();

    QVideoSink sink_;
    QMediaPlayer player_;  // after the sink, which it hands frames to while it lasts
};

}  // namespace sorvela
