#pragma once

#include <QList>

#include "platform/imagesource/FileReader.h"

namespace sorvela::TiffXmpPackets {

// The most properties an XMP packet of a TIFF-based file (DNG, NEF, CR2...) may hold to
// be handed to exiv2. Its XMP toolkit parses a packet in time that grows with the square
// of its properties (100,000 take a minute) and cannot be stopped, holding meanwhile a
// lock that every XMP parse in the process waits on. Cameras write a few dozen; editors a
// few hundred, or a few thousand with their develop settings.
inline constexpr int largestPropertyCount = 10000;

// Where the count of each XMP packet (tag 700) of the first directory of the TIFF
// structure at the start of `file` lies, 4 bytes each, for the packets that may hold more
// than `largestPropertyCount` properties, or that cannot be read to tell. Every property
// takes a "<" or an "=", so their number in the packet bounds the number of properties
// (the toolkit refuses the entities that could hide some). Empty for a file that does not
// start with a TIFF structure.
QList<qint64> oversizedCountFields(const FileReader& file);

}  // namespace sorvela::TiffXmpPackets
