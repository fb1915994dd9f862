#pragma once

#include "support/GeneratedHeif.h"

#include <QByteArray>
#include <QList>
#include <QSize>

namespace sorvela::test {

// Writes the bits of a parameter set's or slice header's payload, most significant first.
class BitWriter {
public:
    void bit(int value);
    void bits(quint32 value, int count);
    void exponentialGolomb(quint32 value);
    void signedExponentialGolomb(int value);
    // A one bit, then zeros up to the byte's end, as every payload ends.
    void trailingBits();
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    qint64 count_ = 0;
};

// A NAL unit of the two-byte `header` and `payload`, with the bytes that keep start codes
// out of its payload put in.
QByteArray escapedUnit(const QByteArray& header, const QByteArray& payload);

// An HEVC stream written by hand, bit by bit, with exact control over what a decoder is
// asked to hold: its parameter sets declare pictures of `size`, chroma format
// `chromaFormat` (HEVC's, 1 to 3) and `bits` bits, held for output by a reorder depth of
// `reorderDepth`. Its slices carry a few bytes of coded data, which decode to a flat
// picture of whatever the decoder makes of them.
struct HandCodedStream {
    QSize size;
    int chromaFormat = 1;
    int bits = 8;
    int reorderDepth = 0;
};

// One picture of such a stream: its slice's unit type (19 an IDR picture, 21 a clean
// random access picture, 1 a picture that follows others), its order, and how many
// earlier pictures it refers to, which an item never holds.
struct HandCodedPicture {
    int unitType = 19;
    int order = 0;
    int references = 0;
    bool output = true;  // false: marked as not for output
};

// The stream's video, sequence and picture parameter sets, each a NAL unit.
QList<QByteArray> handCodedParameterSets(const HandCodedStream& stream,
                                         const QList<HandCodedPicture>& pictures = {});

// The stream's parameter sets, in its decoder configuration, and `pictures` as its data.
CodedTile handCodedTile(const HandCodedStream& stream, const QList<HandCodedPicture>& pictures);

}  // namespace sorvela::test
