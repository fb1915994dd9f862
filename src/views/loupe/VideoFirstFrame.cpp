#include "views/loupe/VideoFirstFrame.h"

#include <QUrl>
#include <QVideoFrame>

namespace sorvela {

VideoFirstFrame::VideoFirstFrame(const QString& path, QObject* parent)
    : QObject(parent), player_(this) {
    player_.setVideoSink(&sink_);
    // Frames come from the player's render thread; queued to the sink, which lives here,
    // those still on their way when this goes are dropped with it.
    connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [this](const QVideoFrame& frame) {
        if (player_.source().isEmpty() || !frame.isValid()) {
            return;
        }
        stop();
        emit arrived(frame.toImage());
    });
    // Queued: the player reports a file it cannot open from inside setSource(), where it
    // must not be stopped. A file whose frames all fail to decode plays to its end.
    connect(&player_, &QMediaPlayer::errorOccurred, this, &VideoFirstFrame::stop,
            Qt::QueuedConnection);
    connect(
        &player_, &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) {
                stop();
            }
        },
        Qt::QueuedConnection);
    player_.setSource(QUrl::fromLocalFile(path));
    player_.play();
}

VideoFirstFrame::~VideoFirstFrame() {
    stop();
}

void VideoFirstFrame::stop() {
    if (!player_.source().isEmpty()) {
        player_.stop();
        player_.setSource(QUrl());
    }
}

}  // namespace sorvela
