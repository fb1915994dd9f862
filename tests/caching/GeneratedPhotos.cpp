/*
 * Builds synthetic test photos. pictureOf paints a seeded gradient with an ellipse and a rectangle
 * on top. writeJpegs saves one such picture per index as a quality-85 JPEG in the folder and
 * returns the paths in index order.
 */
#include "caching/GeneratedPhotos.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

namespace sorvela::test {

QImage pictureOf(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    // Hues step by 37 degrees per seed, so neighbouring files differ: seed 3 gives hue 111 at this
    // stop and 201 at the far one.
    sky.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 60));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor::fromHsv(seed * 53 % 360, 220, 200));
    painter.drawEllipse(QPoint(width / 3, height / 2), width / 6, height / 5);
    painter.drawRect(width / 2, height / 4, width / 4, height / 3);
    return image;
}

QStringList writeJpegs(const QString& folder, int count, int width, int height) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Names are zero-padded to four digits, so index 7 gives IMG_0007.JPG. EXPECT is used
        // rather than ASSERT because gtest's ASSERT macros only work in void functions, so a
        // failed save is reported and its path is still returned.
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar('0')));
        EXPECT_TRUE(pictureOf(width, height, i).save(path, "JPEG", 85)) << path.toStdString();
        paths << path;
    }
    return paths;
}

}  // namespace sorvela::test
