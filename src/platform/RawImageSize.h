#pragma once

#include <QSize>

#include <optional>

namespace Exiv2 {
class Image;
}

namespace sorvela::RawImageSize {

// Whether `size` can be the main image of a camera file. Some formats (Leaf IIQ) keep
// a 1 × 1 placeholder in their first directory and the real size elsewhere.
bool isPlausible(QSize size);

// The size of a RAW file's main image from the metadata exiv2 has read: the primary
// directory's size when plausible, else the Exif pixel dimensions, else the largest
// other image directory of the file. None when nothing plausible is found; the caller
// may then ask the maker's own record through LibRaw.
std::optional<QSize> of(const Exiv2::Image& image);

}  // namespace sorvela::RawImageSize
