#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>

#include "models/Rating.h"

class QPainter;

namespace sorvela {

// A photo's star rating as a read-only row of five stars: filled ones up to the rating,
// faint outlines after it. Grid cells paint it straight into their tile; the loupe's info
// bar and the inspector use the widget.
class RatingStarsView : public QWidget {
    Q_OBJECT

public:
    // Stars of `size` points; the row's spacing stays 1 point at every size.
    RatingStarsView(Rating rating, qreal size, QWidget* parent = nullptr);

    Rating rating() const { return rating_; }
    void setRating(Rating rating);

    QSize sizeHint() const override;

    // The row's extent at `size`.
    static QSizeF rowSize(qreal size);
    // Paints the row with its top-left corner at `origin`.
    static void paint(QPainter& painter, QPointF origin, Rating rating, qreal size);
    // "3 of 5 stars".
    static QString accessibleText(Rating rating);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rating rating_;
    qreal size_;
};

}  // namespace sorvela
