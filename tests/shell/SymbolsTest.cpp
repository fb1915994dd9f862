/*
 * Checks that every symbol name the views use is drawn without an icon theme and that the drawn
 * icons keep a fixed colour and dim when disabled. `paintedPixels` renders an icon at 32×32 and
 * counts its pixels with any opacity. The tests use that count to tell a real drawing from an
 * empty or solid box.
 */
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "views/common/Symbols.h"

namespace sorvela {
namespace {

// A null icon gives a null pixmap and an empty image, so the count is 0.
int paintedPixels(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return painted;
}

TEST(Symbols, EveryNameTheViewsUseHasAVisibleDrawingWithoutAnIconTheme) {
    const QStringList used{"sdcard", "internaldrive", "folder", "eject.fill", "cup.and.saucer",
                           "cup.and.saucer.fill", "exclamationmark.triangle",
                           "photo.on.rectangle.angled", "square.grid.2x2", "photo",
                           "square.and.arrow.up", "line.3.horizontal.decrease", "checkmark",
                           "checkmark.circle", "checkmark.circle.fill", "xmark.circle.fill",
                           "star", "star.fill", "arrow.up", "arrow.down", "magnifyingglass",
                           "doc.on.doc", "heart.fill", "line.3.horizontal.decrease.circle",
                           "exclamationmark.triangle.fill", "trash.fill", "film"};
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Symbols::hasSymbol(name));
        // The size of a symbol is never the whole box and never nothing.
        const int painted = paintedPixels(Symbols::icon(name));
        // Between 21 and 1023 painted pixels means a drawing that neither vanishes nor fills the
        // box. A tinted render must also be visible.
        EXPECT_GT(painted, 20);
        EXPECT_LT(painted, 32 * 32);
        EXPECT_GT(paintedPixels(Symbols::icon(name, Qt::red)), 20);
    }
    // An unknown name yields a null icon rather than a placeholder drawing.
    EXPECT_TRUE(Symbols::icon("no.such.symbol").isNull());
}

TEST(Symbols, AFixedColourIsKeptAndADisabledIconIsDimmed) {
    const QIcon icon = Symbols::icon("star.fill", QColor(0, 0, 255));
    const QImage normal = icon.pixmap(QSize(32, 32)).toImage();
    // The pixel at (16, 17) lies inside the filled star, so it carries the requested pure blue.
    const QColor centre = normal.pixelColor(16, 17);
    EXPECT_EQ(centre.blue(), 255);
    EXPECT_EQ(centre.red(), 0);
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    EXPECT_NE(disabled.pixelColor(16, 17), centre);
}

}  // namespace
}  // namespace sorvela
