#pragma once

#include "platform/imagesource/HevcParameterSets.h"

#include <QByteArrayView>

#include <optional>

namespace sorvela::HevcSliceHeader {

// The id of the picture parameter set that `unit` (a slice segment of a random access
// picture, its two-byte header first) is read with; none when it cannot be read.
std::optional<quint64> pictureParameterSetId(QByteArrayView unit);

// Where `unit`, a slice segment of a random access picture other than its first, starts:
// the address of its first coding tree block, in raster order, read with `picture`. None
// when it is a picture's first or cannot be read, or the address lies past the picture.
std::optional<quint64> laterSegmentAddress(QByteArrayView unit,
                                           const HevcParameterSets::Picture& picture);

// Whether the picture that `unit` starts (its first slice segment, of a random access
// picture other than IDR, its two-byte header first) names no picture that libde265
// would make up in its place: none it is decoded from, and no long-term picture at all
// (libde265 makes up those kept only for later pictures too); those kept only for later
// pictures by their order it leaves missing. Read with each set of `parameterSets` it may
// be read with; false when it cannot be read to tell.
bool namesNoPictureToMakeUp(QByteArrayView unit, const HevcParameterSets& parameterSets);

}  // namespace sorvela::HevcSliceHeader
