#pragma once

#include <QImage>
#include <QVideoSink>
#include <QWidget>

namespace sorvela {

// Paints the frames a media player hands to its sink, fitted into the widget with the
// video's own shape and turned by the video's rotation. Painting through QPainter works
// on every window system (and offscreen), unlike a native video surface.
class VideoFrameView : public QWidget {
    Q_OBJECT

public:
    explicit VideoFrameView(QWidget* parent = nullptr);

    QVideoSink* videoSink() { return &sink_; }
    // Degrees clockwise, as the video's metadata gives them.
    void setRotation(int degrees);
    int rotation() const { return rotation_; }
    // The last frame received; null before the first.
    const QImage& frame() const { return frame_; }
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVideoSink sink_;
    QImage frame_;
    int rotation_ = 0;
};

}  // namespace sorvela
