/*
 * Paints the mark toggle between save and restore, so the caller's pen, brush and hints come back
 * unchanged. Sizes scale with the box it is given.
 */
#include "views/grid/CellSymbols.h"

#include <QPainter>
#include <QPainterPath>

namespace sorvela::CellSymbols {

namespace {

QPen line(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

void markToggle(QPainter& painter, const QRectF& box, bool isChecked, const QColor& accent) {
    // The stroke is a tenth of the box width but at least 1.2: a 20-px box gives 2.0, and a 10-px
    // box gives 1.2. The ring is inset by half a stroke so that it stays inside the box.
    const qreal stroke = qMax(1.2, box.width() / 10);
    const QRectF circle = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: a slightly larger dark disc under the symbol.
    painter.setPen(Qt::NoPen);
    // Alpha qRound(44.625) = 45, half as dark as the unmarked fill's 89, on a disc 1.5 px larger
    // all round.
    painter.setBrush(QColor(0, 0, 0, qRound(0.35 * 255 / 2)));
    painter.drawEllipse(box.adjusted(-1.5, -1.5, 1.5, 1.5));
    if (isChecked) {
        painter.setBrush(accent);
        painter.drawEllipse(box);
        QPainterPath check;
        // The check's three points are fractions of the box. For a 20-px box at the origin they
        // are (5.6, 10.4), (8.8, 13.6) and (14.4, 6.8).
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
