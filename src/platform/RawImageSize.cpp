/*
 * Finds a RAW file's main image size from exiv2's metadata in three steps and returns at the first
 * size that passes isPlausible. The first step is the image's own pixel size, the second the Exif
 * pixel dimensions, the third the largest width and height pair among the other image directories.
 * Tag values are checked against the million-pixel bound or clamped to it before they become a
 * QSize.
 */
#include "platform/RawImageSize.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <map>

namespace sorvela::RawImageSize {

namespace {

// No camera sensor is this small; a first directory this size holds a placeholder.
constexpr int smallestPlausibleSide = 16;

// Reads the tag's first value; none when the tag is absent or empty, so an empty tag is not taken
// as zero.
std::optional<long> integer(const Exiv2::ExifData& exif, const char* key) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end() || found->count() == 0) {
        return std::nullopt;
    }
    return found->toLong();
}

}  // namespace

// Both sides must lie in 16..1,000,000: 1 × 1 and 20 × 2,000,000 fail, and 6000 × 4000 passes.
bool isPlausible(QSize size) {
    return size.width() >= smallestPlausibleSide && size.height() >= smallestPlausibleSide &&
           size.width() <= 1'000'000 && size.height() <= 1'000'000;
}

std::optional<QSize> of(const Exiv2::Image& image) {
    const QSize primary(image.pixelWidth(), image.pixelHeight());
    if (isPlausible(primary)) {
        return primary;
    }
    const Exiv2::ExifData& exif = image.exifData();
    const auto width = integer(exif, "Exif.Photo.PixelXDimension");
    const auto height = integer(exif, "Exif.Photo.PixelYDimension");
    // Both values must be present; each is narrowed to int before the check.
    if (width && height && isPlausible(QSize(int(*width), int(*height)))) {
        return QSize(int(*width), int(*height));
    }
    // Other image directories (sub-images, second IFDs): the largest is the sensor's.
    std::map<std::string, QSize> directories;
    for (const Exiv2::Exifdatum& datum : exif) {
        // Only image directories: maker notes number their own tags the same way.
        const std::string group = datum.groupName();
        // A prefix test: groups such as Image2 or SubImage1 count, while the group named exactly
        // Image is left out.
        const bool imageDirectory =
            group.rfind("SubImage", 0) == 0 || (group.rfind("Image", 0) == 0 && group != "Image");
        if (!imageDirectory || datum.count() == 0) {
            continue;
        }
        // The TIFF width and length tags; a directory with only one of them keeps QSize's default
        // -1 for the other side and fails isPlausible.
        if (datum.tag() == 0x0100) {
            // Clamped before the narrowing to int, so a huge value cannot wrap into a plausible
            // one.
            directories[group].setWidth(int(std::clamp<long>(datum.toLong(), 0, 1'000'000)));
        } else if (datum.tag() == 0x0101) {
            directories[group].setHeight(int(std::clamp<long>(datum.toLong(), 0, 1'000'000)));
        }
    }
    std::optional<QSize> largest;
    // Areas are compared in 64 bits because 1,000,000 × 1,000,000 overflows int. On equal areas,
    // the group that comes first in name order stays, because the map is ordered by name and the
    // comparison is strict.
    for (const auto& [group, size] : directories) {
        if (isPlausible(size) && (!largest || qint64(size.width()) * size.height() >
                                                  qint64(largest->width()) * largest->height())) {
            largest = size;
        }
    }
    return largest;
}

}  // namespace sorvela::RawImageSize
