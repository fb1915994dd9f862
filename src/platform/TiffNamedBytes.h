#pragma once

#include <QByteArrayView>
#include <QList>

#include "platform/imagesource/FileReader.h"

namespace sorvela::TiffNamedBytes {

// Where the count of each entry lies (4 bytes each) that would take the bytes the
// entries of the TIFF structure at the start of `file` name past twice the file's size:
// the directories exiv2 reads from the first one on (the chain of image directories,
// their sub-images, Exif, GPS and interoperability). exiv2 copies every entry's value
// twice as it reads it, so a directory whose 256 entries all name one block of a
// megabyte costs it a gigabyte; an entry shown to it with a count of zero costs nothing.
// A camera's file names each of its bytes once at most. Empty for a file that does not
// start with a TIFF structure.
QList<qint64> overBudgetCountFields(const FileReader& file);
// The same for a TIFF structure read from a file (a JPEG's Exif segment).
QList<qint64> overBudgetCountFields(QByteArrayView tiff);
// Zeroes those counts in `tiff`.
void zeroCountFields(QByteArray& tiff);

}  // namespace sorvela::TiffNamedBytes
