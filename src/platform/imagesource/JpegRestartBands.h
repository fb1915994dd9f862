#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace sorvela::JpegRestartBands {

// One horizontal band of a JPEG as a JPEG stream of its own.
struct Band {
    QByteArray jpeg;
    int firstPixelRow = 0;  // in the whole image
};

// Cuts a baseline JPEG whose restart markers fall on MCU-row boundaries (Canon
// cameras, for one, write one restart interval per row) into up to `wantedBands`
// bands of whole MCU rows. Each band is the original header with its own height and
// the entropy-coded intervals of its rows, renumbered from RST0; since the decoder
// starts afresh at every restart marker, the bands decode independently, in
// parallel, to exactly the rows of the whole. Empty when the stream is progressive,
// has no restart markers, or its markers do not line up with rows.
std::vector<Band> split(QByteArrayView jpeg, int wantedBands);

}  // namespace sorvela::JpegRestartBands
