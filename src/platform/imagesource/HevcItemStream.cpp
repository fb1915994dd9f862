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

}  // namespace

bool HevcItemStream::admits(QByteArrayView unit) {
    if (HevcConfiguration::isSequenceParameterSet(unit) && !declaresAnAdmissiblePicture(unit)) {
        return false;
    }
    if (!inBaseLayer(unit)) {
        return true;
    }
    const int type = hevcUnitType(unit);
    if (type >= firstNonSliceType) {
        parameterSets_.take(unit);
        return true;
    }
    if (type < firstRandomAccessType || type > lastRandomAccessType) {
        return false;
    }
    // A slice segment header starts with whether it is a picture's first, where the decoder
    // starts (and allocates) a picture. One too short to say starts none.
    const bool startsAPicture = unit.size() > 2 && (uchar(unit[2]) & 0x80) != 0;
    if (!startsAPicture) {
        return true;
    }
    if (pictureStarted_) {
        return false;
    }
    pictureStarted_ = true;
    // An IDR picture's header names no other picture; libde265 reads no more of it.
    return type == idrWithLeadingPictures || type == idrWithoutLeadingPictures ||
           HevcSliceHeader::namesNoPictureToMakeUp(unit, parameterSets_);
}

}  // namespace sorvela
