#pragma once

#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/JpegDecoding.h"

#include <optional>

namespace sorvela::JpegSegments {

// The header of the JPEG file behind `reader`, found by walking its marker segments
// up to the first scan and reading only those we need (the frame header for the size,
// APP1 Exif, APP2 ICC profile): a card photo of 20 MB costs a few kilobytes. None when
// the file does not start a JPEG stream or has no frame header before its first scan.
std::optional<JpegDecoding::Header> readHeader(const FileReader& reader);

// The TIFF structure of the first Exif segment before the first scan, read alone; empty
// when there is none.
QByteArray exifTiff(const FileReader& reader);

// Whether the segments before the first scan hold no more than a camera or an editor
// writes, for a metadata reader that takes every one of them (exiv2 joins the chunks of
// an ICC profile and the Photoshop segments in time that grows with the square of their
// number, and cannot be stopped): at most 255 ICC profile chunks and 4 Photoshop
// segments, walked within the step bound to the first scan, the end of the file or a
// segment too short for its own length. A marker that stands alone before the scan, or
// a run of stray bytes past what writers leave, leaves the rest unknown: false.
bool metadataWithinBounds(const FileReader& reader);

}  // namespace sorvela::JpegSegments
