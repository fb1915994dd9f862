#pragma once

#include <QImage>
#include <QWidget>

namespace sorvela {

// Paints a video's frames as its player hands them over, fitted into the widget with the
// video's own shape and turned by the video's rotation. The player converts them at the
// size they are painted, and follows the widget's size. Painting through QPainter works
// on every window system (and offscreen), unlike a native video surface.
class VideoFrameView : public QWidget {
    Q_OBJECT

public:
    explicit VideoFrameView(QWidget* parent = nullptr);

    // Degrees clockwise, as the video's metadata gives them.
    void setRotation(int degrees);
    int rotation() const { return rotation_; }
    // Shown until the next one; null before the first.
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }
    void clear();

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage frame_;
    int rotation_ = 0;
};

}  // namespace sorvela
