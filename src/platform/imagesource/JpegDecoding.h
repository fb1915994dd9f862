#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <optional>

namespace sorvela::JpegDecoding {

// What the header of a JPEG stream says, read without decoding any pixel.
struct Header {
    int width = 0;
    int height = 0;
    QByteArray iccProfile;  // APP2 ICC_PROFILE chunks joined, empty when absent
    QByteArray exifTiff;    // the TIFF structure of the APP1 Exif segment, if any
};

std::optional<Header> readHeader(QByteArrayView jpeg);

// Decodes `jpeg` with its long side at most `maxPixelSize` (none: full size), never
// enlarged. The IDCT itself scales by the smallest of 1/8 … 8/8 whose output still
// covers the wanted size, so a thumbnail of a large photo costs a fraction of a full
// decode; where that output would be more than one decode may put out (see
// `ImageSource::decodedPixelBudget`), the largest scale within it gives the image. An
// area filter takes it to the exact size, averaging scanlines into the result as they
// come out of the decoder wherever it can. Pixels come straight out of the decoder as
// `Format_RGB32`, tagged with the embedded colour space (pixels of profiles Qt cannot
// carry, such as grey or CMYK ones, are converted to sRGB here). Not turned upright.
// None when the stream is damaged or truncated, too large, or the current task is
// cancelled while it decodes.
std::optional<QImage> decode(QByteArrayView jpeg, std::optional<int> maxPixelSize);

}  // namespace sorvela::JpegDecoding
