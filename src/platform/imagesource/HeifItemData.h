#pragma once

#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/HevcConfiguration.h"

#include <QByteArray>
#include <QByteArrayView>

#include <compare>
#include <optional>
#include <vector>

namespace sorvela::HeifItemData {

// Where a piece of an item's data lies: [begin, end) in the file, in "idat" or in another
// item, by the item location's construction method (0, 1 or 2).
struct Extent {
    int construction = 0;
    quint64 begin = 0;
    quint64 end = 0;
    auto operator<=>(const Extent&) const = default;
};

// Where the bytes of extents are read: the file, or the payload of the "idat" box, read
// with the other boxes.
struct Places {
    BlockReader& file;
    QByteArrayView idat;
};

// How many of an extent's bytes there are to read: as many as lie within the file or
// "idat"; none in another item.
quint64 bytesWithin(const Extent& extent, const Places& places);

// How many bytes of an item's data there are to read, extent after extent.
quint64 bytesWithin(const std::vector<Extent>& extents, const Places& places);

// The first `length` bytes of an item's data, fewer when it holds fewer. None when a part
// of them lies elsewhere or cannot be read.
std::optional<QByteArray> leadingBytes(const std::vector<Extent>& extents, const Places& places,
                                       qint64 length);

// Folds into `picture` the sequence parameter sets among the NAL units of an item's data,
// split as our HEVC decoder splits them (each after its length in four bytes): it hands the
// decoder every unit, so one there is followed as one in the configuration is. The data is
// walked once, extent after extent, reading a few bytes of each unit, each unit taking one
// of `unitsLeft`. False when the data cannot be read, holds a parameter set whose size
// cannot be read, or takes more units than are left: the item is then not weighed.
bool foldParameterSets(const std::vector<Extent>& extents, const Places& places, int& unitsLeft,
                       HevcConfiguration::CodedPicture& picture);

}  // namespace sorvela::HeifItemData
