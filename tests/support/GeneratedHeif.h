#pragma once

#include <QByteArray>
#include <QSize>

#include <functional>

namespace sorvela::test {

// ISO boxes, as HEIF, CR3 and QuickTime files are built of, and the big-endian numbers
// in them.
QByteArray bigEndian16(quint16 value);
QByteArray bigEndian32(quint32 value);
QByteArray box(const char* type, const QByteArray& content);
// A box with a version and flags before its content.
QByteArray fullBox(const char* type, int version, const QByteArray& content);

// An HEVC-coded square of `side` pixels, as a HEIF writer stores it: its decoder
// configuration box and its coded data.
struct CodedTile {
    QByteArray configuration;  // the whole "hvcC" box
    QByteArray data;
    int side = 0;
};

// A flat square coded with the app's own encoder, at 8 bits.
CodedTile hevcTile(int side);
// A square whose RGB samples `sample(x, y, channel)` gives at `bits` bits, coded with
// libheif's encoder in `chroma` subsampling ("420", "422" or "444"). Empty when the
// encoder cannot make it.
CodedTile hevcTile(int side, int bits, const char* chroma,
                   const std::function<int(int x, int y, int channel)>& sample);

// A HEIF file of one picture, as libheif writes it, whose YCbCr samples (4:4:4, full
// range) `sample(x, y, channel)` gives at `bits` bits, coded without loss, so that every
// sample decodes to the value given. Empty when the encoder cannot make it.
QByteArray losslessYCbCrHeif(int side, int bits,
                             const std::function<int(int x, int y, int channel)>& sample);

// `tile` with its sequence parameter set saying that its pictures are `size`: the size
// a decoder allocates for them, whatever the coded data holds.
CodedTile declaringCodedSize(const CodedTile& tile, QSize size);

// Where a decoder finds a sequence parameter set besides the configuration's own array
// of them: at the start of the coded data, or in an array labelled as another kind of
// unit (supplemental information, 39).
enum class ParameterSetPlace { itemData, otherArray };

// `tile` with copies of its parameter sets, their sequence parameter set declaring
// pictures of `size`, at `place`: a decoder follows the last it is handed.
CodedTile withParameterSets(const CodedTile& tile, QSize size, ParameterSetPlace place);

// A HEIF photo that is the single picture `tile`, its properties declaring `declared`.
// With `missingDataBytes`, its data and the box holding it claim that many bytes more
// than `tile` holds, which the caller adds to the file's end.
QByteArray heifPicture(const CodedTile& tile, QSize declared, quint32 missingDataBytes = 0);

// A HEIF photo of one coded picture of `side` pixels, gradients, with a thumbnail item
// `thumbnailSide` long made from it, coded with libheif's encoder. With `alpha`, both
// have an alpha image, opaque to the right and clear to the left, as an item of its own
// referring to its image. Empty when the encoder cannot make it.
QByteArray heifWithThumbnail(int side, int thumbnailSide, bool alpha = false);

enum class Tiles {
    ownData,    // every tile an item with data of its own, as writers make grids
    oneItem,    // every place of the grid names the same tile item
    oneExtent,  // every tile an item of its own, all pointing at the same bytes
};

// An image made of coded tiles: a grid or an overlay, with its description (the data
// that says how its tiles are laid out) and the size its properties declare for it.
struct DerivedImage {
    const char* type;
    int places;  // tiles it names
    QByteArray description;
    QSize declared;
    qsizetype metaPadding = 0;  // bytes of a free box at the end of "meta"
    QByteArray property;        // a property of its own besides its size, if any
    // A type each tile is declared as a second time, after its declaration as a coded
    // picture; none when each is declared once.
    const char* tilesDeclaredAgainAs = nullptr;
};

// A HEIF file whose `derived` image of copies of `tile` is the photo itself, or with
// `asThumbnail`, the thumbnail item of a photo that is one sound tile.
QByteArray heifDerived(const CodedTile& tile, const DerivedImage& derived, Tiles tiles,
                       bool asThumbnail);

// A HEIF file whose grid of `across` × `across` copies of `tile` is the photo itself, or
// with `asThumbnail`, the thumbnail item of a photo that is one sound tile.
QByteArray heifGrid(const CodedTile& tile, int across, Tiles tiles, bool asThumbnail);
// A HEIF photo that is a grid of `layout` (columns × rows) tiles of their own, each a
// copy of `tile`, on a canvas of `canvas`, with `property` besides its size, and each
// tile declared again as `tilesDeclaredAgainAs` when given.
QByteArray heifGrid(const CodedTile& tile, QSize layout, QSize canvas,
                    const QByteArray& property = {}, const char* tilesDeclaredAgainAs = nullptr);

// The pixel information property ("pixi") of an image of three channels of `bits` bits.
QByteArray pixelInformation(int bits);

}  // namespace sorvela::test
