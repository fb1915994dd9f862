#pragma once

#include <libraw/libraw.h>

namespace sorvela {

// LibRaw over one file, which can also weigh the raw data the file's header declares against
// the bytes the file holds before any of it is unpacked.
class LibRawFile final : public LibRaw {
public:
    // False when the raw data cannot be in the file: it would start past the end, or the
    // file is too short for the pixels it declares at the fewest bits the file's coding
    // can spend on each. LibRaw would otherwise allocate the declared image and read on
    // past the end: a stripped NEF of 6 KB declaring 20000 × 20000 pixels costs
    // gigabytes and half a minute, and gives noise.
    bool holdsDeclaredRawData();
};

}  // namespace sorvela
