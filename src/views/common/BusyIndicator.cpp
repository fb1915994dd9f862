/*
 * A 50 ms timer turns a 270-degree arc by 30 degrees and repaints it. The timer runs only between
 * show and hide.
 */
#include "views/common/BusyIndicator.h"

#include <QPainter>

#include <algorithm>

namespace sorvela {

BusyIndicator::BusyIndicator(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // 12 steps make one turn, about 0.6 s.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const { return {side_, side_}; }

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, side_ / 8.0);
    painter.setPen(QPen(palette().color(QPalette::PlaceholderText), pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts sixteenths of a degree; the negated angle turns the arc clockwise.
    painter.drawArc(box, -angle_ * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent*) { timer_.start(); }

void BusyIndicator::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace sorvela
