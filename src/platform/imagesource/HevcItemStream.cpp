#include "platform/imagesource/HevcItemStream.h"

#include "platform/imagesource/HeifDecodedImage.h"
#include "platform/imagesource/HevcBitReader.h"
#include "platform/imagesource/HevcConfiguration.h"
#include "platform/imagesource/HevcSliceHeader.h"

namespace sorvela {
namespace {

constexpr int firstNonSliceType = 32;
// Random access pictures: broken link (16 to 18), IDR (19, 20) and clean (21).
constexpr int firstRandomAccessType = 16;
constexpr int idrWithLeadingPictures = 19;
constexpr int idrWithoutLeadingPictures = 20;
constexpr int lastRandomAccessType = 21;

// libde265 drops the units of layers past the first unread, whatever they are.
bool inBaseLayer(QByteArrayView unit) {
    return unit.size() >= 2 && (uchar(unit[0]) & 1) == 0 && (uchar(unit[1]) >> 3) == 0;
}

// A sequence parameter set tells the decoder what picture to allocate, and one declaring a
// picture past the largest any decode may take, or whose size cannot be read, would be
// followed wherever it sits in the stream. The reader weighs each item by every parameter
// set it is handed with.
bool declaresAnAdmissiblePicture(QByteArrayView unit) {
    const auto declared = HevcConfiguration::sequenceParameterSet(unit);
    return declared && qint64(declared->size->width()) * declared->size->height() <=
                           HeifDecodedImage::codedPicturePixelLimit;
}

// libde265 takes the two bytes after a start code as a unit's header, whatever they are,
// and the unit goes on to the next start code.
bool framedByStartCodes(QByteArrayView unit) {
    static constexpr char startCode[] = {0, 0, 1};
    return unit.size() >= 2 && !unit.sliced(2).contains(QByteArrayView(startCode, 3));
}

}  // namespace

bool HevcItemStream::admits(QByteArrayView unit) {
    if (!framedByStartCodes(unit)) {
        return false;
    }
    if (HevcConfiguration::isSequenceParameterSet(unit) && !declaresAnAdmissiblePicture(unit)) {
        return false;
    }
    if (!inBaseLayer(unit)) {
        return true;
    }
    const int type = hevcUnitType(unit);
    if (type >= firstNonSliceType) {
        if (!admitsParameterSet(type, unit)) {
            return false;
        }
        parameterSets_.take(unit);
        return true;
    }
    if (type < firstRandomAccessType || type > lastRandomAccessType ||
        ++sliceSegments_ > mostSliceSegments) {
        return false;
    }
    // A slice segment header starts with whether it is a picture's first, where the decoder
    // starts (and allocates) a picture.
    const bool startsAPicture = unit.size() > 2 && (uchar(unit[2]) & 0x80) != 0;
    if (!startsAPicture) {
        return admitsLaterSegment(unit);
    }
    if (pictureStarted_) {
        return false;
    }
    pictureStarted_ = true;
    // It is decoded whole, from its first block.
    pictureSetId_ = HevcSliceHeader::pictureParameterSetId(unit);
    if (pictureSetId_) {
        for (const auto& set : parameterSets_.pictures(*pictureSetId_)) {
            work_.append({set, set && set->sequence ? set->sequence->blocks() : 0});
        }
    }
    // An IDR picture's header names no other picture; libde265 reads no more of it.
    return type == idrWithLeadingPictures || type == idrWithoutLeadingPictures ||
           HevcSliceHeader::namesNoPictureToMakeUp(unit, parameterSets_);
}

bool HevcItemStream::admitsParameterSet(int type, QByteArrayView unit) {
    if (type < hevcVideoParameterSetType || type > hevcPictureParameterSetType) {
        return true;
    }
    if (type != hevcVideoParameterSetType && pictureStarted_) {
        return false;
    }
    if (++parameterSetsHanded_[size_t(type - hevcVideoParameterSetType)] >
        mostParameterSetsOfAKind) {
        return false;
    }
    if (type != hevcVideoParameterSetType) {
        return true;
    }
    const auto layerSets = readLayerSets(unit);
    return layerSets && *layerSets <= mostLayerSets;
}

bool HevcItemStream::admitsLaterSegment(QByteArrayView unit) {
    // One of no picture started, or read with another picture parameter set than the
    // picture's first segment, cannot be weighed against that picture.
    if (!pictureStarted_ || !pictureSetId_ || work_.isEmpty() ||
        HevcSliceHeader::pictureParameterSetId(unit) != pictureSetId_) {
        return false;
    }
    // Weighed with each set the decoder may hold.
    for (Work& work : work_) {
        if (!work.set || !work.set->sequence) {
            return false;
        }
        const auto address = HevcSliceHeader::laterSegmentAddress(unit, *work.set);
        if (!address) {
            return false;
        }
        work.blocks += work.set->blocksFrom(*address);
        if (work.blocks > mostPicturesOfWork * work.set->sequence->blocks()) {
            return false;
        }
    }
    return true;
}

}  // namespace sorvela
