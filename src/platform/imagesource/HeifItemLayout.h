#pragma once

#include "platform/imagesource/FileReader.h"

#include <QHash>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace sorvela {

// Where a HEIF file keeps the coded data of its large images, read from its own boxes
// (the item types in "iinf", the thumbnail references in "iref" and the extents in
// "iloc") without reading any of that data. A quick thumbnail needs none of it, but
// libheif 1.15 reads every item while it opens a file; handing it these ranges as
// zeros saves reading the whole photo for a stored thumbnail of a few kilobytes.
// Thumbnails, Exif and XMP items and every box stay readable.
struct HeifItemLayout {
    // Byte ranges [begin, end) of the file, sorted and not overlapping.
    std::vector<std::pair<qint64, qint64>> largeImageData;
    // Grid images that name one coded tile more than once, or whose tiles' data overlap,
    // sorted. Each tile costs a decode of its own, so such a grid of a few kilobytes can
    // declare an image of any size and cost that much to decode; no writer makes one,
    // and it is taken as damage.
    std::vector<quint32> gridsSharingTileData;
    // What decoding each image item costs, in pixels, by what the file declares: the
    // larger of its own canvas (the picture its coded data declares, padding included;
    // the canvas a grid or overlay declares in its data; the size its properties give)
    // and what the images it is made of cost together; an auxiliary image (alpha) is
    // decoded with it. A few bytes can declare a canvas of any size, so a file's size
    // says nothing of this. Items whose references run in a circle cost without bound.
    QHash<quint32, qint64> decodedPixels;

    // None when the boxes cannot be walked (a damaged or unusual file): read it whole.
    static std::optional<HeifItemLayout> read(BlockReader& reader);
};

}  // namespace sorvela
