#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace sorvela {

// The metadata of the first image of a file as one property map, named the way the
// metadata views expect: top-level "PixelWidth", "PixelHeight", "Orientation",
// "DPIWidth", "DPIHeight", and one nested map per block under "{Exif}", "{TIFF}",
// "{GPS}", "{IPTC}" and "{ExifAux}" with keys such as "FNumber", "ExposureTime",
// "ISOSpeedRatings" (always a list), "LensModel", "Make", "Latitude" (decimal degrees).
// Values are qint64, double, QString, QVariantList or QVariantMap. Pixels are never
// decoded.
namespace ImageProperties {

// Prepares exiv2 for the whole process: ISO media (CR3, HEIF) reading, no log output,
// and its XMP toolkit with the lock it needs when several threads parse XMP. Every user
// of exiv2 calls this first; safe to call more than once and from any thread.
void initialize();

// None when the file cannot be opened or is not an image the readers know. For a RAW
// file whose Exif the metadata library cannot read, LibRaw's reading is used instead.
std::optional<QVariantMap> read(const QString& path, bool isRawFile);

}  // namespace ImageProperties
}  // namespace sorvela
