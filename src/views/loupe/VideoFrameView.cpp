/*
 * Keeps the latest frame and a rotation normalised to 0–359 degrees. On each paint it fills black,
 * turns the frame, scales it to the largest size of its own shape that fits, and centres it. Each
 * resize is announced through resized().
 */
#include "views/loupe/VideoFrameView.h"

#include <QPainter>
#include <QTransform>

namespace sorvela {

VideoFrameView::VideoFrameView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoFrameView::setFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

void VideoFrameView::setRotation(int degrees) {
    // Keeps the result in range for negative input too: -90 gives (-90 + 360) % 360 = 270.
    rotation_ = ((degrees % 360) + 360) % 360;
    update();
}

void VideoFrameView::clear() {
    setFrame(QImage());
}

void VideoFrameView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

void VideoFrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull()) {
        return;
    }
    const QImage shown =
        rotation_ == 0 ? frame_ : frame_.transformed(QTransform().rotate(rotation_));
    const QSize fitted = shown.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shown);
}

}  // namespace sorvela
