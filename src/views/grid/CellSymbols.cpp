#include "views/grid/CellSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace sorvela::CellSymbols {

namespace {

QPen line(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

qreal strokeWidth(const QRectF& box) {
    return qMax(1.0, box.width() / 14);
}

// Outlines the symbol's body, a landscape frame three quarters as tall as the box is
// wide, and returns it. The painter keeps the outline's pen.
QRectF drawFrame(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal height = box.width() * 0.75;
    const QRectF frame(box.left(), box.center().y() - height / 2, box.width(), height);
    const qreal stroke = strokeWidth(box);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(line(color, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, stroke * 2, stroke * 2);
    return frame;
}

}  // namespace

void photo(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    const QRectF frame = drawFrame(painter, box, color);
    // A sun and two hills.
    const qreal unit = frame.width() / 12;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(frame.left() + 3.5 * unit, frame.top() + 3 * unit), unit * 1.1,
                        unit * 1.1);
    QPainterPath hills;
    hills.moveTo(frame.left() + unit, frame.bottom() - unit);
    hills.lineTo(frame.left() + 4.5 * unit, frame.top() + 4.5 * unit);
    hills.lineTo(frame.left() + 7 * unit, frame.bottom() - 3 * unit);
    hills.lineTo(frame.left() + 8.5 * unit, frame.top() + 3.5 * unit);
    hills.lineTo(frame.right() - unit, frame.bottom() - unit);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.restore();
}

void film(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    const QRectF frame = drawFrame(painter, box, color);
    // Two strips of sprocket holes framing the picture.
    const qreal strip = frame.width() * 0.2;
    painter.drawLine(QPointF(frame.left() + strip, frame.top()),
                     QPointF(frame.left() + strip, frame.bottom()));
    painter.drawLine(QPointF(frame.right() - strip, frame.top()),
                     QPointF(frame.right() - strip, frame.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal hole = strip * 0.4;
    for (int i = 0; i < 4; ++i) {
        const qreal y = frame.top() + frame.height() * (i + 0.5) / 4 - hole / 2;
        painter.drawRect(QRectF(frame.left() + strip / 2 - hole / 2, y, hole, hole));
        painter.drawRect(QRectF(frame.right() - strip / 2 - hole / 2, y, hole, hole));
    }
    painter.restore();
}

void warning(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal stroke = strokeWidth(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(line(color, stroke));
    painter.setBrush(Qt::NoBrush);
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top() + box.height() * 0.08);
    triangle.lineTo(box.right() - stroke, box.bottom() - box.height() * 0.1);
    triangle.lineTo(box.left() + stroke, box.bottom() - box.height() * 0.1);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    const qreal x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + box.height() * 0.38),
                     QPointF(x, box.top() + box.height() * 0.62));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(x, box.top() + box.height() * 0.75), stroke * 0.8, stroke * 0.8);
    painter.restore();
}

void markToggle(QPainter& painter, const QRectF& box, bool isChecked, const QColor& accent) {
    const qreal stroke = qMax(1.2, box.width() / 10);
    const QRectF circle = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: a slightly larger dark disc under the symbol.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.35 * 255 / 2)));
    painter.drawEllipse(box.adjusted(-1.5, -1.5, 1.5, 1.5));
    if (isChecked) {
        painter.setBrush(accent);
        painter.drawEllipse(box);
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
        check.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
        check.lineTo(box.left() + box.width() * 0.72, box.top() + box.height() * 0.34);
        painter.setPen(line(Qt::white, stroke * 1.1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else {
        painter.setBrush(QColor(0, 0, 0, qRound(0.35 * 255)));
        painter.setPen(line(Qt::white, stroke));
        painter.drawEllipse(circle);
    }
    painter.restore();
}

}  // namespace sorvela::CellSymbols
