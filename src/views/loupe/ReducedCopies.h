#pragma once

#include <QImage>
#include <QList>

namespace sorvela {

// Copies of a large image at half, a quarter, an eighth … of its size, so that a view
// far below 100 % draws from a copy near the size it shows instead of sampling (and
// aliasing) millions of pixels it skips. Each copy averages 2 × 2 pixels of the one
// before, as a mipmap does.
class ReducedCopies {
public:
    // Copies are made down to this long side.
    static constexpr int smallestLongSide = 256;

    ReducedCopies() = default;
    // Makes the copies; slow for large images, so callers run it in the background.
    explicit ReducedCopies(const QImage& image);

    bool isEmpty() const { return levels_.isEmpty(); }
    qint64 sourceKey() const { return sourceKey_; }

    // The smallest copy that is still at least `scale` times the source's size (scale
    // in source pixels per drawn pixel, below 1), else the source itself.
    QImage forScale(const QImage& source, double scale) const;

    // One image at half the size, each pixel the mean of four (32-bit formats only;
    // other formats are converted to ARGB32 premultiplied first).
    static QImage halved(const QImage& image);

private:
    qint64 sourceKey_ = 0;
    QList<QImage> levels_;  // half, quarter, …
};

}  // namespace sorvela
