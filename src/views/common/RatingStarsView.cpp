/*
 * Draws a row of five rating stars, either into any QPainter through the static paint or as a
 * fixed-size widget whose paintEvent centres that same row. rowSize fixes the geometry that both
 * share, and setRating refreshes the accessible name and repaints only when the rating really
 * changes.
 */
#include "views/common/RatingStarsView.h"

#include <QPainter>

#include "platform/Texts.h"
#include "views/common/Symbols.h"

namespace sorvela {

namespace {

constexpr int starCount = 5;
constexpr qreal spacing = 1;
constexpr qreal outlineOpacity = 0.4;
const QColor starColor(255, 204, 0);  // a warm yellow that reads on dark and light tiles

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
    // The row's float size rounded, plus one point each way: at size 12 the row is 64 by 12 (five
    // stars and four 1-point gaps), so the hint is 65 by 13.
    return rowSize(size_).toSize() + QSize(1, 1);
}

QSizeF RatingStarsView::rowSize(qreal size) {
    return {starCount * size + (starCount - 1) * spacing, size};
}

void RatingStarsView::paint(QPainter& painter, QPointF origin, Rating rating, qreal size) {
    // save and restore keep this opacity and antialiasing out of the caller's painter, such as a
    // grid cell's.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int position = 1; position <= starCount; ++position) {
        const QRectF box(origin.x() + (position - 1) * (size + spacing), origin.y(), size, size);
        // Positions count from 1, so a rating of 3 fills stars 1 to 3 and leaves 4 and 5 as
        // outlines at 0.4 opacity; a rating of 0 fills none.
        const bool filled = position <= rating.rawValue();
        painter.setOpacity(filled ? 1 : outlineOpacity);
        Symbols::paint(painter, filled ? QStringLiteral("star.fill") : QStringLiteral("star"), box,
                       starColor);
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
    // Centres the row: in an 80-wide widget, a 64-wide row starts at x 8.
    paint(painter, QPointF((width() - row.width()) / 2, (height() - row.height()) / 2), rating_,
          size_);
}

}  // namespace sorvela
