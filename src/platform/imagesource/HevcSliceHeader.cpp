#include "platform/imagesource/HevcSliceHeader.h"

#include "platform/imagesource/HevcBitReader.h"
#include "platform/imagesource/HevcParameterSets.h"

#include <algorithm>
#include <optional>

namespace sorvela::HevcSliceHeader {
namespace {

constexpr quint64 largestSliceType = 2;
// The bytes that hold the start of a slice segment header up to its address, with room for
// the bytes that keep start codes out of them: the rest of a segment is not read.
constexpr qsizetype segmentStartBytes = 32;

// The bits that say which of `count` things a header means (a set of its sequence parameter
// set, a coding tree block of its picture): as few as tell them apart.
int bitsToTellApart(qsizetype count) {
    int bits = 0;
    while ((qsizetype(1) << bits) < count) {
        ++bits;
    }
    return bits;
}

// Whether the header names no picture to make up, read with `picture`.
bool namesNoPictureToMakeUp(QByteArrayView unit, const HevcParameterSets::Picture& picture) {
    HevcBitReader reader(unit);
    reader.skip(2);  // the first slice segment, whether earlier pictures are shown
    reader.exponentialGolomb(HevcParameterSets::largestPictureId);
    const HevcParameterSets::Sequence& sequence = *picture.sequence;
    reader.skip(picture.extraSliceHeaderBits);
    reader.exponentialGolomb(largestSliceType);
    if (picture.outputFlagPresent) {
        reader.skip(1);
    }
    if (sequence.separateColourPlanes) {
        reader.skip(2);  // the colour plane
    }
    reader.skip(sequence.pictureOrderBits);
    std::optional<HevcReferencePictureSet> shortTerm;
    if (!reader.flag()) {
        shortTerm = readReferencePictureSet(reader, sequence.referenceSets, true);
    } else {
        const qsizetype sets = sequence.referenceSets.size();
        const auto index = qsizetype(reader.bits(bitsToTellApart(sets)));
        if (index < sets) {
            shortTerm = sequence.referenceSets[index];
        }
    }
    if (!shortTerm || shortTerm->namesAPictureInUse()) {
        return false;
    }
    if (sequence.longTermReferences) {
        const quint64 listed = sequence.longTermPicturesListed > 0 ? reader.exponentialGolomb() : 0;
        const quint64 ownLongTerm = reader.exponentialGolomb();
        if (listed > 0 || ownLongTerm > 0) {
            return false;
        }
    }
    return reader.ok();
}

}  // namespace

std::optional<quint64> pictureParameterSetId(QByteArrayView unit) {
    HevcBitReader reader(unit.first(std::min(unit.size(), segmentStartBytes)));
    reader.skip(2);  // whether it is the first slice segment, whether earlier pictures are shown
    const quint64 id = reader.exponentialGolomb(HevcParameterSets::largestPictureId);
    return reader.ok() ? std::optional(id) : std::nullopt;
}

std::optional<quint64> laterSegmentAddress(QByteArrayView unit,
                                           const HevcParameterSets::Picture& picture) {
    HevcBitReader reader(unit.first(std::min(unit.size(), segmentStartBytes)));
    if (reader.flag()) {
        return std::nullopt;  // a picture's first
    }
    reader.skip(1);
    reader.exponentialGolomb(HevcParameterSets::largestPictureId);
    if (picture.dependentSliceSegments) {
        reader.skip(1);
    }
    const quint64 blocks = picture.sequence->blocks();
    const quint64 address = reader.bits(bitsToTellApart(qsizetype(blocks)));
    return reader.ok() && address < blocks ? std::optional(address) : std::nullopt;
}

bool namesNoPictureToMakeUp(QByteArrayView unit, const HevcParameterSets& parameterSets) {
    HevcBitReader reader(unit);
    if (!reader.flag()) {
        return false;  // not a picture's first slice segment
    }
    reader.skip(1);
    const quint64 id = reader.exponentialGolomb(HevcParameterSets::largestPictureId);
    const auto pictures = parameterSets.pictures(id);
    if (!reader.ok() || pictures.isEmpty()) {
        return false;
    }
    // The decoder reads it with whichever it holds.
    return std::all_of(pictures.begin(), pictures.end(), [&](const auto& picture) {
        return picture && picture->sequence && namesNoPictureToMakeUp(unit, *picture);
    });
}

}  // namespace sorvela::HevcSliceHeader
