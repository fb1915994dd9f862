#pragma once

#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/HevcConfiguration.h"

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
// Thumbnails (with their tiles and their own alpha), Exif and XMP items and every box stay
// readable.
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
    // What decoding each image item holds at once, in pixels of an 8-bit photo: its own
    // canvas (an HEVC picture at the depth and chroma format its stream declares, with its
    // coded data), with the images it is made of as many at a time as libheif decodes them
    // (a grid's tiles are each pasted into its canvas and let go) and the auxiliary images
    // decoded with it.
    QHash<quint32, qint64> heldPixels;
    // The largest coded picture decoding each image item decodes, in pixels: of its own
    // when it is one (as its data or its properties declare it, whichever is larger), the
    // images it is made of and its auxiliary images. Each picture is decoded on one
    // thread, so this bounds the time of a decode where the pixels in all do not.
    QHash<quint32, qint64> largestCodedPicture;
    // What the decoder configuration and the parameter sets in the coded data of each
    // HEVC-coded item say of its picture, as the file holds it (not as handed over to
    // libheif, see eightBitDepths); those in the data of large images only when read.
    QHash<quint32, HevcConfiguration::CodedPicture> hevcPictures;
    // Bytes of the boxes that declare a depth past 8 bits for HEVC-coded samples (the
    // depths of each decoder configuration, and the pixel information of grids, which
    // libheif builds their canvas at) and the byte that declares 8 bits instead, sorted
    // by position. Our HEVC decoder hands libheif 8-bit samples, and libheif refuses a
    // picture of another depth than the file declares. Files with AV1 images, which
    // libheif decodes at their own depth, keep their grids' depths.
    std::vector<std::pair<qint64, char>> eightBitDepths;

    // libheif decodes the tiles of a grid on at most this many threads at once
    // (HeifImageSource gives it no more).
    static constexpr int tilesDecodedAtOnce = 16;

    // None when the boxes cannot be walked (a damaged or unusual file): read it whole. The
    // coded data of HEVC items is walked for the parameter sets the decoder is handed with
    // it, but of the large images only when `readsLargeImages` (libheif is handed theirs).
    static std::optional<HeifItemLayout> read(BlockReader& reader, bool readsLargeImages = true);
};

}  // namespace sorvela
