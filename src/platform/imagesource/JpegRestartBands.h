#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace sorvela::JpegRestartBands {

// One horizontal band of a JPEG as a JPEG stream of its own: `header`, then `scan`,
// then an end-of-image marker.
struct Band {
    QByteArray header;      // the original header with the band's height
    QByteArrayView scan;    // the band's entropy-coded data, inside the original stream
    int firstPixelRow = 0;  // in the whole image
};

// The marker that ends every band's stream.
inline constexpr char endOfImage[] = {char(0xFF), char(0xD9)};

// Cuts a baseline JPEG whose restart markers fall on MCU-row boundaries (Canon
// cameras, for one, write one restart interval per row) into up to `wantedBands`
// bands of whole MCU rows. Each band starts at an interval numbered 0 modulo 8, so its
// restart markers already count from RST0 as a stream of its own wants them and its
// data is used where it lies, uncopied; since the decoder starts afresh at every
// restart marker, the bands decode independently, in parallel, to exactly the rows of
// the whole. Empty when the stream is progressive, has no restart markers, or its
// markers do not line up with rows. The bands point into `jpeg`, which must outlive
// them.
std::vector<Band> split(QByteArrayView jpeg, int wantedBands);

}  // namespace sorvela::JpegRestartBands
