#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace sorvela {

// The metadata blocks written into an exported or shared image file.
struct ExportMetadata {
    // TIFF-structured Exif data (byte-order mark first, no "Exif" header); empty for none.
    QByteArray exif;
    // A complete XMP packet; empty for none.
    QByteArray xmp;
};

// Builds the metadata of an exported file from its original: the descriptive TIFF and
// Exif tags of the original, never its structure (strip offsets, sub-images,
// compression, DNG and colour-filter tags), its maker notes or its thumbnail.
namespace ExportMetadataWriter {

struct Request {
    QString source;
    // The pixel size of the image written; replaces the original's Exif dimensions.
    QSize pixelSize;
    bool keepsLocation = false;
    // A star rating of 1 or more is written; none or 0 writes nothing.
    std::optional<int> rating;
};

// Orientation is always 1: the written pixels are upright. An original whose metadata
// cannot be read gives no Exif block.
ExportMetadata build(const Request& request);

// What build() gives for an original whose metadata cannot be read: the rating alone.
ExportMetadata withoutOriginal(const Request& request);

}  // namespace ExportMetadataWriter
}  // namespace sorvela
