#pragma once

#include <QString>

namespace sorvela::bench {

// Writes a `width` × `height` JPEG with photo-like detail (gradients under fine noise), so
// that decoding it costs what a camera JPEG's does. `seed` varies the picture.
void writePhotoLikeJpeg(const QString& path, int width, int height, int seed);

}  // namespace sorvela::bench
