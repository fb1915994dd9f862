#pragma once

#include <QByteArrayView>

namespace sorvela {

class HevcParameterSets;

namespace HevcSliceHeader {

// Whether the picture that `unit` starts (its first slice segment, of a random access
// picture other than IDR, its two-byte header first) names no picture that libde265
// would make up in its place: none it is decoded from, and no long-term picture at all
// (libde265 makes up those kept only for later pictures too); those kept only for later
// pictures by their order it leaves missing. Read with each set of `parameterSets` it may
// be read with; false when it cannot be read to tell.
bool namesNoPictureToMakeUp(QByteArrayView unit, const HevcParameterSets& parameterSets);

}  // namespace HevcSliceHeader
}  // namespace sorvela
