#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sorvela {

// What a Canon CR3 file stores beside its raw data, read straight from its ISO base
// media boxes: the metadata blocks, each a small TIFF structure (the main image
// directory with make, model and orientation in CMT1, the Exif directory in CMT2, the
// GPS directory in CMT4), the 160 × 120 thumbnail (THMB) and the large preview (PRVW).
// Used when exiv2 gives up on a file, which it does on some CR3 files whose raw track
// is damaged or missing while the previews are intact.
struct Cr3Container {
    QByteArray exifTiff;       // CMT1
    QByteArray exifDirectory;  // CMT2
    QByteArray gpsDirectory;   // CMT4
    QList<QByteArray> jpegs;   // the stored JPEG streams, as found

    enum class Parts {
        metadataAndImages,  // everything above
        metadata,           // the three blocks only; the large preview is not read
    };
    // None when the file is not a CR3 container, its boxes do not nest (see below) or it
    // holds none of what was asked for (with images: CMT1 or a JPEG).
    static std::optional<Cr3Container> read(const QString& path,
                                            Parts parts = Parts::metadataAndImages);

    enum class Layout {
        notCr3,  // not an ISO media file of Canon's "crx " brand
        sound,   // every box lies within its parent and the file
        damaged, // some box claims more than its parent holds, or less than its header
    };
    // Walks the box tree the way the RAW libraries do, reading only box headers, with
    // bounded depth and box count. Libraries that parse CR3 files themselves can spin
    // forever on boxes that do not nest, so a damaged file is not handed to them.
    static Layout layoutOf(const QString& path);
};

}  // namespace sorvela
