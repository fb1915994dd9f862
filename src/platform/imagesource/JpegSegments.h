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

}  // namespace sorvela::JpegSegments
