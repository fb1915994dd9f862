#include "views/common/RatingStarsView.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

#include "platform/Texts.h"

namespace sorvela {

namespace {

constexpr int starCount = 5;
constexpr qreal spacing = 1;
constexpr qreal outlineOpacity = 0.4;
const QColor starColor(255, 204, 0);  // a warm yellow that reads on dark and light tiles

// A five-pointed star filling the square at `box`.
QPainterPath starPath(const QRectF& box) {
    const QPointF centre = box.center() + QPointF(0, box.height() * 0.04);
    const qreal outer = box.width() * 0.5;
    const qreal inner = outer * 0.45;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

}  // namespace

RatingStarsView::RatingStarsView(Rating rating, qreal size, QWidget* parent)
    : QWidget(parent), rating_(rating), size_(size) {
    setAccessibleName(accessibleText(rating));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RatingStarsView::setRating(Rating rating) {
    if (rating == rating_) {
        return;
    }
    rating_ = rating;
    setAccessibleName(accessibleText(rating));
    update();
}

QSize RatingStarsView::sizeHint() const {
    return rowSize(size_).toSize() + QSize(1, 1);
}

QSizeF RatingStarsView::rowSize(qreal size) {
    return {starCount * size + (starCount - 1) * spacing, size};
}

void RatingStarsView::paint(QPainter& painter, QPointF origin, Rating rating, qreal size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int position = 1; position <= starCount; ++position) {
        const QRectF box(origin.x() + (position - 1) * (size + spacing), origin.y(), size, size);
        const QPainterPath star = starPath(box);
        if (position <= rating.rawValue()) {
            painter.setOpacity(1);
            painter.fillPath(star, starColor);
        } else {
            painter.setOpacity(outlineOpacity);
            painter.strokePath(star, QPen(starColor, qMax(1.0, size / 10), Qt::SolidLine,
                                          Qt::RoundCap, Qt::RoundJoin));
        }
    }
    painter.restore();
}

QString RatingStarsView::accessibleText(Rating rating) {
    return Texts::format(Texts::localized("%lld of %lld stars"),
                         {QString::number(rating.rawValue()), QString::number(Rating::maximum)});
}

void RatingStarsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSizeF row = rowSize(size_);
    paint(painter, QPointF((width() - row.width()) / 2, (height() - row.height()) / 2), rating_,
          size_);
}

}  // namespace sorvela
