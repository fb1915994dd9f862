#pragma once

#include <QImage>

#include <optional>

#include "platform/reading/UniqueFd.h"

namespace sorvela::SharedPixels {

// How an image's pixels lie in shared memory.
struct Layout {
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_Invalid;
    qsizetype bytesPerLine = 0;

    static Layout of(const QImage& image);
    // The bytes the pixels take; 0 for a layout that holds no image.
    qint64 byteCount() const;
};

// The reader's side: the memory file holding the pixels of `image`, sealed so that the app
// can map it without the reader shrinking it afterwards. An image a decode made in shared
// memory (PixelMemory::makeImagesShareable) goes as it lies; any other is copied into a
// new memory file, its pages given back as they are copied, so that a decode holds its
// pixels once, not twice, on its way out. None when the memory cannot be had.
std::optional<UniqueFd> write(QImage image);

// The app's side: the pixels in `memory` as an image that reads them where they lie and
// unmaps them when its last copy goes. A null image when the memory is not sealed or
// holds fewer bytes than the layout needs.
QImage map(const UniqueFd& memory, const Layout& layout);

}  // namespace sorvela::SharedPixels
