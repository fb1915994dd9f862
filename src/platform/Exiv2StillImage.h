#pragma once

#include <QString>

#include <exiv2/exiv2.hpp>

namespace sorvela {

class FileReader;

// Opens a file with exiv2 for reading the metadata of a still image. Refuses (returns
// null) what exiv2 would read with its video readers, whichever the file's name: they
// are picked by content, and on a few damaged bytes they loop and allocate without end.
// Refuses CR3 files whose boxes do not nest too, and JPEG files whose segments pass what
// writers write (JpegSegments::metadataWithinBounds), which exiv2 would read for
// minutes, or whose Exif entries name more bytes than the segment holds. Hides from it
// an XMP packet of a TIFF-based file with more properties than its toolkit parses in good
// time (TiffXmpPackets), and the entries past what a TIFF-based file's entries may name
// (TiffNamedBytes). Throws what exiv2 throws otherwise.
Exiv2::Image::AutoPtr openExiv2StillImage(const QString& path);

// Whether exiv2 is given the metadata of the JPEG file `reader` reads (see above).
bool exiv2ReadsJpegMetadata(const FileReader& reader);

// Throws when a read of the mapped file failed since `image` was opened (see
// Exiv2GuardedFileIo): exiv2 then read zeros in place of the file's bytes, so nothing it
// made of the file may be used. Call after exiv2's work on the image and before using it.
void throwIfMappedReadFailed(const Exiv2::Image& image);

// Whether exiv2 reads an image of `type` with one of its video readers.
bool isExiv2VideoType(int type);

}  // namespace sorvela
