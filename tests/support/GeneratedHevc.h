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

// A short-term reference picture set as a stream writes it: the pictures before the one
// that takes it, nearest first, each one picture before the next, and whether that one is
// decoded from each (true) or keeps it only for pictures after it (false). An int `n` is
// the `n` pictures just before, each decoded from.
struct HandCodedReferences {
    HandCodedReferences(int usedBefore = 0) : before(usedBefore, true) {}
    explicit HandCodedReferences(QList<bool> before) : before(std::move(before)) {}
    // A set predicted from the one before it (a picture's own: from the stream's last):
    // that set's pictures, then that set's own picture, moved `shift` pictures, and for
    // each whether it is dropped (0), kept for later pictures (1) or decoded from (2).
    static HandCodedReferences predicted(int shift, QList<int> flags);

    QList<bool> before;
    int shift = 0;  // not 0: predicted
    QList<int> flags;
};

// An HEVC stream written by hand, bit by bit, with exact control over what a decoder is
// asked to hold: its parameter sets declare pictures of `size`, chroma format
// `chromaFormat` (HEVC's, 1 to 3) and `bits` bits, held for output by a reorder depth of
// `reorderDepth`, with `referenceSets` for its pictures to take, long-term pictures
// allowed or not, and scaling lists and PCM samples or not. Its slices carry a few bytes
// of coded data, which decode to a flat picture of whatever the decoder makes of them.
struct HandCodedStream {
    QSize size;
    int chromaFormat = 1;
    int bits = 8;
    int reorderDepth = 0;
    QList<HandCodedReferences> referenceSets = {};
    bool longTermPictures = false;
    bool scalingListsAndPcm = false;
    // Layer sets its video parameter set declares, each but the first of the one layer.
    int layerSets = 1;
};

// One picture of such a stream: its slice's unit type (19 an IDR picture, 16 a broken
// link and 21 a clean random access picture, 1 a picture that follows others), its order,
// and the earlier pictures it names, which an item never holds: a reference set of its
// own or, from `streamReferences` on, the stream's set of that index; and the long-term
// pictures it names, each with whether it is decoded from it.
struct HandCodedPicture {
    int unitType = 19;
    int order = 0;
    HandCodedReferences references = 0;
    bool output = true;  // false: marked as not for output
    int streamReferences = -1;
    QList<bool> longTerm = {};
    // Later slice segments of the picture, each a header giving its address (in coding
    // tree blocks of 64 pixels a side, in raster order) and a few bytes of coded data.
    QList<int> laterSegments = {};
};

// The stream's video, sequence and picture parameter sets, each a NAL unit.
QList<QByteArray> handCodedParameterSets(const HandCodedStream& stream,
                                         const QList<HandCodedPicture>& pictures = {});

// The stream's parameter sets, in its decoder configuration, and `pictures` as its data.
CodedTile handCodedTile(const HandCodedStream& stream, const QList<HandCodedPicture>& pictures);

}  // namespace sorvela::test
