/*
 * Tests for RatingStarsView: a row of stars is painted on a transparent image and the alpha is
 * sampled at each star's centre, then the row size and the "n of 5 stars" texts are checked.
 */
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "views/common/RatingStarsView.h"

namespace sorvela {
namespace {

// The alpha at the centre of each of the five stars of a row drawn at `size`.
QList<int> starCentreAlphas(Rating rating, qreal size) {
    const QSizeF row = RatingStarsView::rowSize(size);
    // Two extra pixels each way keep antialiased edges inside the image.
    QImage image(row.toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RatingStarsView::paint(painter, QPointF(0, 0), rating, size);
    painter.end();
    QList<int> alphas;
    for (int i = 0; i < 5; ++i) {
        // Star i sits i × (size + 1) from the left; with size 20, star 2 is sampled at x 52, y 11.
        // Full alpha means filled and zero means an empty outline centre.
        alphas << qAlpha(image.pixel(int(i * (size + 1) + size / 2), int(size / 2 + 1)));
    }
    return alphas;
}

TEST(RatingStarsView, FilledStarsUpToTheRatingThenFaintOutlines) {
    const QList<int> three = starCentreAlphas(*Rating::fromRawValue(3), 20);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three[i], 255) << "star " << i + 1 << " is filled";
    }
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(three[i], 0) << "star " << i + 1 << " is an outline";
    }
    // An empty Rating gives five outlines.
    EXPECT_EQ(starCentreAlphas(Rating(), 20), QList<int>(5, 0));
    EXPECT_EQ(starCentreAlphas(*Rating::fromRawValue(5), 9), QList<int>(5, 255));
}

TEST(RatingStarsView, RowKeepsOnePointSpacingAndReadsAsStarsOfFive) {
    // Five stars plus four 1-point gaps: 5 × 9 + 4 = 49 and 5 × 20 + 4 = 104.
    EXPECT_EQ(RatingStarsView::rowSize(9), QSizeF(49, 9));
    EXPECT_EQ(RatingStarsView::rowSize(20), QSizeF(104, 20));
    EXPECT_EQ(RatingStarsView::accessibleText(*Rating::fromRawValue(3)), "3 of 5 stars");

    RatingStarsView view(Rating(), 11);
    EXPECT_EQ(view.accessibleName(), "0 of 5 stars");
    view.setRating(*Rating::fromRawValue(4));
    EXPECT_EQ(view.accessibleName(), "4 of 5 stars");
}

}  // namespace
}  // namespace sorvela
