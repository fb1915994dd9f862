#pragma once

#include <QByteArrayView>

#include <optional>

namespace sorvela {

// The few facts a decoder needs from an EXIF block (a TIFF structure, as found in a
// JPEG's APP1 segment after "Exif\0\0" or in a HEIF Exif item): the orientation of
// the main image and where the IFD1 thumbnail JPEG lies. Reading is bounds-checked
// throughout; a damaged block gives fewer facts, never a read outside it.
struct ExifBlock {
    std::optional<int> orientation;  // IFD0 Orientation when it is 1 to 8
    std::optional<int> width;        // IFD0 ImageWidth
    std::optional<int> height;       // IFD0 ImageLength
    QByteArrayView thumbnailJpeg;    // IFD1 JPEGInterchangeFormat, empty when absent

    // `thumbnailJpeg` when the size its header declares is one a thumbnail has (cameras
    // store 160 × 120 pixels, a few some hundreds); empty otherwise. A larger one is
    // damaged, and decoding it would cost what a stored thumbnail is there to save.
    QByteArrayView plausibleThumbnailJpeg() const;
    static constexpr int largestThumbnailSide = 2048;

    // `tiff` starts at the TIFF header ("II*\0" or "MM\0*"). The views point into it.
    static ExifBlock parse(QByteArrayView tiff);

    // The TIFF structure inside a JPEG APP1 payload ("Exif\0\0" then TIFF); empty
    // when the payload is not EXIF.
    static QByteArrayView tiffInApp1(QByteArrayView app1Payload);
};

}  // namespace sorvela
