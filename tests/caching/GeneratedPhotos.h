#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace sorvela::test {

// A photo-like picture (gradients and a few shapes) that JPEG compresses realistically.
QImage pictureOf(int width, int height, int seed);

// Writes `count` JPEG files of `width` × `height` into `folder` and returns their paths.
QStringList writeJpegs(const QString& folder, int count, int width, int height);

}  // namespace sorvela::test
