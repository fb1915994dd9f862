#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sorvela {

// What a Canon CR3 file stores beside its raw data, read straight from its ISO base
// media boxes: the EXIF IFD0 (CMT1), the 160 × 120 thumbnail (THMB) and the large
// preview (PRVW). Used when exiv2 gives up on a file, which it does on some CR3
// files whose raw track is damaged or missing while the previews are intact.
struct Cr3Container {
    QByteArray exifTiff;      // the CMT1 TIFF structure
    QList<QByteArray> jpegs;  // the stored JPEG streams, as found

    // None when the file is not a CR3 container or holds none of these.
    static std::optional<Cr3Container> read(const QString& path);
};

}  // namespace sorvela
