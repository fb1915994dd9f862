/*
 * Helpers for tests that open app windows: a desktop that lists no volumes and makes no sound, and
 * a writer of small, differently coloured JPEGs.
 */
#include "support/AppWindows.h"

#include <QColor>
#include <QDir>
#include <QFuture>
#include <QImage>

namespace sorvela::test {

LibraryDesktop quietDesktop() {
    LibraryDesktop desktop;
    desktop.listVolumes = [] { return QtFuture::makeReadyFuture(QList<VolumeInfo>{}); };
    desktop.beep = [] {};
    return desktop;
}

bool writeColouredPhotos(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        QImage image(48, 32, QImage::Format_RGB32);
        // Hues step by 90 degrees: photos 0 to 3 get hues 0, 90, 180 and 270, and photo 4 repeats
        // hue 0.
        image.fill(QColor::fromHsv(i * 90 % 360, 180, 200));
        if (!image.save(QDir(folder).filePath(QStringLiteral("P%1.JPG").arg(i)), "JPEG")) {
            return false;
        }
    }
    return true;
}

}  // namespace sorvela::test
