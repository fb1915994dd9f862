/*
 * Reads an "hvcC" decoder configuration by taking the chroma format and depths from its fixed
 * fields, then walking its arrays of length-prefixed NAL units. Each sequence parameter set is
 * parsed through readSequenceStart, and the result is merged with `larger`. The result is
 * therefore the richest picture that the fields and all the parameter sets declare together. A
 * truncated array ends the walk and keeps what was read so far.
 */
#include "platform/imagesource/HevcConfiguration.h"

#include "platform/imagesource/HevcBitReader.h"
#include "platform/imagesource/HevcParameterSets.h"

#include <algorithm>
#include <limits>

namespace sorvela::HevcConfiguration {
namespace {

// The configuration's fixed fields, up to its count of parameter set arrays; among them
// the chroma format and the depths less 8, in the low bits of their bytes.
constexpr qsizetype fixedFieldsSize = 22;
constexpr qsizetype chromaFormatAt = 16;
constexpr qsizetype lumaDepthAt = 17;
constexpr qsizetype chromaDepthAt = 18;

int clampedSide(quint64 side) {
    return int(std::min<quint64>(side, std::numeric_limits<int>::max()));
}

constexpr int mostBitsPerSample = 16;

// A picture with no size counts as 0 pixels, so any declared size wins in `larger`.
qint64 pixelsOf(const CodedPicture& picture) {
    return picture.size ? qint64(picture.size->width()) * picture.size->height() : 0;
}

}  // namespace

std::optional<CodedPicture> sequenceParameterSet(QByteArrayView unit) {
    HevcBitReader reader(unit);
    const auto start = readSequenceStart(reader);
    if (!start) {
        return std::nullopt;
    }
    CodedPicture picture;
    picture.size = QSize(clampedSide(start->width), clampedSide(start->height));
    picture.chromaFormat = int(std::min<quint64>(start->chromaFormat, 3));
    // When the depths were not read, bitDepth stays at its default of 8.
    if (start->depthsRead) {
        picture.bitDepth = int(
            std::min<quint64>(std::max(start->lumaDepth, start->chromaDepth), mostBitsPerSample));
    }
    return picture;
}

bool isSequenceParameterSet(QByteArrayView unit) {
    return hevcUnitType(unit) == hevcSequenceParameterSetType;
}

CodedPicture larger(const CodedPicture& a, const CodedPicture& b) {
    // On a tie `a` is kept, and chroma format and depth are each taken at their maximum
    // separately. So a smaller 10-bit picture still raises a larger 8-bit one to 10 bits.
    CodedPicture larger = pixelsOf(a) >= pixelsOf(b) ? a : b;
    larger.chromaFormat = std::max(a.chromaFormat, b.chromaFormat);
    larger.bitDepth = std::max(a.bitDepth, b.bitDepth);
    return larger;
}

std::optional<CodedPicture> read(QByteArrayView configuration) {
    qsizetype at = fixedFieldsSize;
    // The array count sits at byte 22, so at least 23 bytes are needed.
    if (at >= configuration.size()) {
        return std::nullopt;
    }
    CodedPicture picture;
    picture.chromaFormat = uchar(configuration[chromaFormatAt]) & 3;
    // Each depth byte holds the depth less 8 in its low 3 bits. A byte of 0xFA gives 2, which
    // means 10 bits.
    picture.bitDepth = 8 + std::max(uchar(configuration[lumaDepthAt]) & 7,
                                    uchar(configuration[chromaDepthAt]) & 7);
    const int arrays = uchar(configuration[at++]);
    // Each array starts with one byte, followed by a two-byte big-endian unit count. The walk
    // stops when fewer than those 3 bytes remain.
    for (int a = 0; a < arrays && at + 3 <= configuration.size(); ++a) {
        const int units = uchar(configuration[at + 1]) << 8 | uchar(configuration[at + 2]);
        at += 3;
        for (int u = 0; u < units && at + 2 <= configuration.size(); ++u) {
            const qsizetype length = uchar(configuration[at]) << 8 | uchar(configuration[at + 1]);
            at += 2;
            // A unit whose length runs past the end stops the walk but keeps what was already
            // gathered.
            if (length > configuration.size() - at) {
                return picture;
            }
            const QByteArrayView unit = configuration.sliced(at, length);
            if (isSequenceParameterSet(unit)) {
                if (const auto declared = sequenceParameterSet(unit)) {
                    picture = larger(picture, *declared);
                }
            }
            at += length;
        }
    }
    return picture;
}

}  // namespace sorvela::HevcConfiguration
