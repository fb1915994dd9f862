#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvela {

// The metadata blocks of a Canon CR3 file, each a small TIFF structure: the main image
// directory (make, model, orientation), the Exif directory and the GPS directory. Found
// by walking the ISO media boxes to Canon's "uuid" box inside "moov"; read without any
// metadata library, for files that library refuses.
struct Cr3MetadataBoxes {
    QByteArray imageDirectory;  // "CMT1"
    QByteArray exifDirectory;   // "CMT2"
    QByteArray gpsDirectory;    // "CMT4"

    // None when the file is not a CR3 or holds none of the three.
    static std::optional<Cr3MetadataBoxes> read(const QString& path);
};

}  // namespace sorvela
