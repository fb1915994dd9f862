/*
 * Tests for ThumbnailCell, the painted tile: its geometry, what its pixels show when drawn alone,
 * when the mark toggle appears and in which colour, its accessible and tooltip texts, how tall the
 * information bar grows, and how thumbnails fit the image area. render paints the cell on white
 * with an empty pixmap, so only the tile's own badge, bar and toggle can darken pixels.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include "views/grid/ThumbnailCell.h"

namespace sorvela {
namespace {

// The tile drawn alone on white, at 1 device pixel per point.
QImage render(const ThumbnailCell& cell) {
    QImage image(int(cell.side), int(cell.side), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.paint(painter, QPointF(0, 0), QPixmap());
    return image;
}

ThumbnailCell tile(qreal side, bool showsInfo = true) {
    ThumbnailCell cell;
    cell.url = "/card/DCIM/100/IMG_0001.JPG";
    cell.side = side;
    cell.showsInfoOverlay = showsInfo;
    return cell;
}

// Grey below 150 counts as dark against the white background.
bool isDark(QRgb pixel) {
    return qGray(pixel) < 150;
}

TEST(ThumbnailCell, LargeTilesAloneCarryTheBadgeAndTheInformationBar) {
    // A tile is large from side 120 up, and only when it shows information: 119.9 is still small,
    // and 200 without information is small. Large tiles inset the image by 8 and have an 18-point
    // toggle; small ones use 4 and 14, each toggle 10 wider.
    const struct {
        qreal side;
        bool showsInfo;
        bool large;
    } cases[] = {{120, true, true},
                 {119, true, false},
                 {119.9, true, false},
                 {200, false, false},
                 {76, true, false}};
    for (const auto& c : cases) {
        const ThumbnailCell cell = tile(c.side, c.showsInfo);
        const ThumbnailCell::Geometry geometry = cell.geometry();
        EXPECT_EQ(cell.isLarge(), c.large) << c.side;
        EXPECT_EQ(geometry.badge.has_value(), c.large) << c.side;
        EXPECT_EQ(geometry.infoBar.has_value(), c.large) << c.side;
        const qreal inset = c.large ? 8 : 4;
        EXPECT_EQ(geometry.imageArea, QRectF(inset, inset, c.side - 2 * inset, c.side - 2 * inset));
        EXPECT_EQ(geometry.markToggle.width(), (c.large ? 18 : 14) + 10) << c.side;

        // What the pixels show: the badge's dark capsule just inside the top-left corner,
        // and the bar's shade along the bottom edge.
        const QImage image = render(cell);
        const int side = int(c.side);
        // Pixel (9, 9) is dark only when the badge is drawn.
        EXPECT_EQ(isDark(image.pixel(9, 9)), c.large) << "badge at side " << c.side;
        // Two points three pixels above the bottom edge, middle and left; either being dark shows
        // the bar.
        EXPECT_EQ(isDark(image.pixel(side / 2, side - 3)) || isDark(image.pixel(8, side - 3)),
                  c.large)
            << "info bar at side " << c.side;
    }
}

TEST(ThumbnailCell, MarkToggleShowsWhenMarkedOrHovered) {
    const QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    auto toggleCentre = [](const ThumbnailCell& cell) {
        // The toggle rectangle shrunk by 5 on each side, sampled a quarter of the way down, above
        // the check mark.
        const QRectF toggle = cell.geometry().markToggle.adjusted(5, 5, -5, -5);
        // Above the check mark, inside the circle.
        return render(cell).pixel(int(toggle.center().x()),
                                  int(toggle.top() + toggle.height() / 4));
    };
    ThumbnailCell cell = tile(200);
    const QRgb plain = toggleCentre(cell);
    EXPECT_FALSE(cell.showsMarkToggle());
    // Near-white here means nothing is drawn where the toggle would be.
    EXPECT_GT(qGray(plain), 200) << "no toggle on an unmarked tile at rest";

    cell.isHovering = true;
    EXPECT_LT(qGray(toggleCentre(cell)), qGray(plain) - 40) << "the ring's shaded disc on hover";

    cell.isHovering = false;
    cell.isChecked = true;
    // A marked tile fills the toggle with the palette's highlight colour, within 12 on each
    // channel.
    const QColor check = QColor(toggleCentre(cell));
    EXPECT_NEAR(check.red(), accent.red(), 12);
    EXPECT_NEAR(check.green(), accent.green(), 12);
    EXPECT_NEAR(check.blue(), accent.blue(), 12);
    EXPECT_EQ(cell.markToggleToolTip(), "Unmark for copy (S)");
    EXPECT_EQ(cell.markActionName(), "Unmark for Copy");
    cell.isChecked = false;
    EXPECT_EQ(cell.markToggleToolTip(), "Mark for copy (S)");
}

TEST(ThumbnailCell, AccessibleValueListsMarkStarsUnreadableAndSummary) {
    ThumbnailCell cell = tile(180);
    EXPECT_EQ(cell.accessibleValue(), "");
    cell.isChecked = true;
    cell.rating = *Rating::fromRawValue(3);
    cell.isUnreadable = true;
    cell.exif = ExifInfo{.fNumber = 2.8, .exposureTime = 1.0 / 250, .iso = 400};
    EXPECT_EQ(cell.accessibleValue(),
              "Marked, 3 of 5 stars, Can't read this file, ƒ/2.8 · 1/250s · ISO 400");
    EXPECT_EQ(cell.unreadableToolTip(),
              "Can't read IMG_0001.JPG. The file may be damaged or in an unsupported format.");
}

TEST(ThumbnailCell, SummaryLineMakesTheBarTallerOnlyWhenItHasText) {
    ThumbnailCell cell = tile(200);
    const qreal bare = cell.geometry().infoBar->height();
    // Only aperture, shutter and ISO make a summary line, so a lens alone leaves the bar
    // unchanged.
    cell.exif = ExifInfo{.lensModel = "Lens"};  // no aperture, shutter or ISO: no line
    EXPECT_EQ(cell.geometry().infoBar->height(), bare);
    cell.exif = ExifInfo{.iso = 100};
    EXPECT_GT(cell.geometry().infoBar->height(), bare);
    cell.rating = *Rating::fromRawValue(1);
    // A rating adds more than 9 points on top of the bare height.
    EXPECT_GT(cell.geometry().infoBar->height(), bare + 9);
}

TEST(ThumbnailCell, ThumbnailsFitTheImageAreaInDevicePixels) {
    const ThumbnailCell cell = tile(188);  // large: inset 8, area 172
    // The 172-point area at scale 2 is 344 pixels wide; 683 × 344 / 1024 ≈ 229.4 gives 229. For
    // the portrait, 683 × 172 / 1024 ≈ 114.7 gives 115, so sizes are rounded and not cut off. An
    // empty size stays empty.
    EXPECT_EQ(cell.fittedPixelSize(QSize(1024, 683), 2), QSize(344, 229));
    EXPECT_EQ(cell.fittedPixelSize(QSize(683, 1024), 1), QSize(115, 172));
    EXPECT_EQ(cell.fittedPixelSize(QSize(), 1), QSize());
}

}  // namespace
}  // namespace sorvela
