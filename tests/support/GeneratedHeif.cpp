/*
 * Builds HEIF test files in two ways: `encodedHeif` drives libheif to encode synthetic pictures,
 * and the box helpers assemble a file's structure byte by byte around one coded tile. A CodedTile
 * pairs a whole hvcC configuration box, taken from libheif's output by `findBox`, with the coded
 * bytes of its mdat and the side it was encoded at. The parameter-set helpers unpack and repack
 * the hvcC arrays, so that tests can make a tile declare another coded size or carry its parameter
 * sets elsewhere. Hand-built files place item data by absolute offset, so their meta box is built
 * twice: once to measure its size, then with the real offset.
 */
#include "support/GeneratedHeif.h"

#include "platform/ImageEncoder.h"
#include "support/GeneratedHevc.h"
#include "support/ParameterSets.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstring>

#include <libheif/heif.h>

namespace sorvela::test {
namespace {

// The payload of the first box of `type` among the boxes of [at, end) of `bytes`, looking
// into the containers a HEIF file nests its properties in.
QByteArray findBox(const QByteArray& bytes, const char* type, qsizetype at, qsizetype end,
                   bool whole = false) {
    // A box needs at least its 8-byte header: a 32-bit size that includes the header, then a
    // four-character type.
    while (at + 8 <= end) {
        const qsizetype size = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray boxType = bytes.mid(at + 4, 4);
        // A size below 8 or past `end` ends the search, so the special sizes 0 and 1 are not
        // followed.
        if (size < 8 || at + size > end) {
            return {};
        }
        if (boxType == type) {
            // With `whole`, the header is kept, which lets an hvcC box be copied into another
            // file's ipco as it is.
            return whole ? bytes.mid(at, size) : bytes.mid(at + 8, size - 8);
        }
        // meta is a full box, so its children start after 4 more bytes of version and flags.
        const qsizetype content = boxType == "meta" ? at + 12 : at + 8;
        if (boxType == "meta" || boxType == "iprp" || boxType == "ipco") {
            const QByteArray inside = findBox(bytes, type, content, at + size, whole);
            // A match with an empty payload looks the same as no match, so the search goes on past
            // it.
            if (!inside.isEmpty()) {
                return inside;
            }
        }
        at += size;
    }
    return {};
}

// libheif's write callback: the user pointer is the QByteArray the file is collected in, and every
// chunk is appended to it.
heif_error appendTo(heif_context*, const void* data, size_t size, void* bytes) {
    static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// A HEIF file of one square picture of the RGB samples `sample` gives at `bits` bits,
// as libheif's encoder writes it in `chroma` subsampling; with `lossless`, of the YCbCr
// samples it gives, coded as they are and without loss (libheif 1.15 turns RGB into YCbCr
// by its own matrix, whatever the file is to declare). Empty when the encoder cannot
// make it. With `alpha`, the picture has an alpha channel too, its channel 3 of `sample`,
// and so its thumbnail has one of its own.
QByteArray encodedHeif(int side, int bits, const char* chroma, bool lossless,
                       const std::function<int(int x, int y, int channel)>& sample,
                       int thumbnailSide = 0, bool alpha = false) {
    // Each step runs only if the one before succeeded; on any failure `written` stays empty, and
    // the cleanup below runs either way.
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    QByteArray written;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
            heif_error_Ok &&
        (lossless ? heif_encoder_set_lossless(encoder, 1)
                  : heif_encoder_set_lossy_quality(encoder, 90))
                .code == heif_error_Ok &&
        heif_encoder_set_parameter(encoder, "chroma", chroma).code == heif_error_Ok &&
        heif_image_create(side, side, lossless ? heif_colorspace_YCbCr : heif_colorspace_RGB,
                          heif_chroma_444, &image)
                .code == heif_error_Ok) {
        const heif_channel rgb[] = {heif_channel_R, heif_channel_G, heif_channel_B,
                                    heif_channel_Alpha};
        const heif_channel ycbcr[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr,
                                      heif_channel_Alpha};
        // In the lossless case the samples go into the Y, Cb and Cr planes as given; otherwise
        // into R, G and B. Index 3 is alpha in both.
        const heif_channel* channels = lossless ? ycbcr : rgb;
        bool planes = true;
        // The loop stops at the first plane libheif refuses, and the encode below is then skipped.
        for (int channel = 0; channel < (alpha ? 4 : 3) && planes; ++channel) {
            planes = heif_image_add_plane(image, channels[channel], side, side, bits).code ==
                     heif_error_Ok;
            int stride = 0;
            uint8_t* plane =
                planes ? heif_image_get_plane(image, channels[channel], &stride) : nullptr;
            for (int y = 0; plane && y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const int value = sample(x, y, channel);
                    // Deeper samples take two bytes each in host byte order, so the column offset
                    // doubles; at 8 bits each sample is one byte.
                    if (bits > 8) {
                        const auto deep = quint16(value);
                        std::memcpy(plane + y * stride + x * 2, &deep, sizeof deep);
                    } else {
                        plane[y * stride + x] = uint8_t(value);
                    }
                }
            }
        }
        // Writer API version 1, appending through `appendTo` into `written`.
        heif_writer writer{1, appendTo};
        heif_image_handle* photo = nullptr;
        heif_image_handle* thumbnail = nullptr;
        if (planes &&
            heif_context_encode_image(context, image, encoder, nullptr, &photo).code ==
                heif_error_Ok &&
            (thumbnailSide == 0 || heif_context_encode_thumbnail(context, image, photo, encoder,
                                                                 nullptr, thumbnailSide, &thumbnail)
                                           .code == heif_error_Ok)) {
            heif_context_write(context, &writer, &written);
        }
        heif_image_handle_release(thumbnail);
        heif_image_handle_release(photo);
    }
    heif_image_release(image);
    if (encoder) {
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return written;
}

// The configuration and coded data of the first image of a HEIF file.
CodedTile codedTileOf(const QByteArray& written, int side) {
    // `configuration` is the whole hvcC box with its header; `data` is only the payload of the
    // first mdat.
    return {findBox(written, "hvcC", 0, written.size(), true),
            findBox(written, "mdat", 0, written.size()), side};
}

}  // namespace

QByteArray bigEndian16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The 32-bit size counts the 8-byte header: 10 bytes of content give a size of 18.
QByteArray box(const char* type, const QByteArray& content) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(8 + content.size()), bytes.data());
    return bytes + type + content;
}

// A full box adds one version byte and three zero flag bytes before the content.
QByteArray fullBox(const char* type, int version, const QByteArray& content) {
    return box(type, QByteArray(1, char(version)) + QByteArray(3, '\0') + content);
}

CodedTile hevcTile(int side) {
    // A flat colour encoded through the application's own encoder, not libheif directly.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QTemporaryFile file;
    // A true result from ImageEncoder::write is taken as failure, as is a temporary file that will
    // not open; both give an empty tile.
    if (!file.open() || ImageEncoder::write(image, file.handle(), ImageEncoder::Type::heic, {})) {
        return {};
    }
    return codedTileOf(readFile(file.fileName()), side);
}

CodedTile hevcTile(int side, int bits, const char* chroma,
                   const std::function<int(int x, int y, int channel)>& sample) {
    const QByteArray written = encodedHeif(side, bits, chroma, false, sample);
    return written.isEmpty() ? CodedTile{} : codedTileOf(written, side);
}

QByteArray heifWithThumbnail(int side, int thumbnailSide, bool alpha) {
    return encodedHeif(
        side, 8, "420", false,
        [side](int x, int y, int channel) {
            // Red and alpha ramp across x and green down y, with blue at 128: at side 100, x = 50
            // gives 127.
            return channel == 0 || channel == 3 ? x * 255 / side
                   : channel == 1               ? y * 255 / side
                                                : 128;
        },
        thumbnailSide, alpha);
}

QByteArray losslessYCbCrHeif(int side, int bits,
                             const std::function<int(int x, int y, int channel)>& sample) {
    // Always 4:4:4, so the chroma planes keep one sample per pixel.
    return encodedHeif(side, bits, "444", true, sample);
}

namespace {

// The parameter set arrays of the "hvcC" box `box`: each one's first byte (its type in
// the low six bits) and its units.
QList<std::pair<int, QList<QByteArray>>> parameterSetArrays(const QByteArray& box) {
    // Reads the array list of an hvcC record: after the 8-byte box header come 22 bytes of fixed
    // fields, then a count of arrays; each array is a first byte, a 16-bit unit count, and units
    // each preceded by a 16-bit length.
    QList<std::pair<int, QList<QByteArray>>> arrays;
    qsizetype at = 8 + 22;
    const int count = uchar(box[at++]);
    for (int a = 0; a < count; ++a) {
        const int first = uchar(box[at]);
        const int units = qFromBigEndian<quint16>(box.constData() + at + 1);
        at += 3;
        QList<QByteArray> unitList;
        for (int u = 0; u < units; ++u) {
            const int length = qFromBigEndian<quint16>(box.constData() + at);
            unitList.append(box.mid(at + 2, length));
            at += 2 + length;
        }
        arrays.append({first, unitList});
    }
    return arrays;
}

// An "hvcC" box with the fields of `box` and the parameter set arrays `arrays`.
QByteArray withParameterSetArrays(const QByteArray& box,
                                  const QList<std::pair<int, QList<QByteArray>>>& arrays) {
    // Keeps the box header and the 22 fixed bytes, then writes the new array count; the size is
    // patched once the length is known.
    QByteArray rewritten = box.left(8 + 22) + char(arrays.size());
    for (const auto& [first, units] : arrays) {
        rewritten += char(first) + bigEndian16(quint16(units.size()));
        for (const QByteArray& unit : units) {
            rewritten += bigEndian16(quint16(unit.size())) + unit;
        }
    }
    // The box size is written over the first four bytes, since the arrays may have grown or
    // shrunk.
    qToBigEndian<quint32>(quint32(rewritten.size()), rewritten.data());
    return rewritten;
}

}  // namespace

// Only units in arrays of type 33 are rewritten, by `hevcSequenceParameterSetDeclaring`, to
// declare `size`; all other arrays are copied unchanged.
CodedTile declaringCodedSize(const CodedTile& tile, QSize size) {
    auto arrays = parameterSetArrays(tile.configuration);
    for (auto& [first, units] : arrays) {
        if ((first & 0x3F) == 33) {
            for (QByteArray& unit : units) {
                unit = hevcSequenceParameterSetDeclaring(unit, size);
            }
        }
    }
    return {withParameterSetArrays(tile.configuration, arrays), tile.data, tile.side};
}

// Gathers every parameter set unit in array order, the type-33 ones rewritten to declare `size`.
CodedTile withParameterSets(const CodedTile& tile, QSize size, ParameterSetPlace place) {
    QList<QByteArray> units;
    for (const auto& [first, arrayUnits] : parameterSetArrays(tile.configuration)) {
        for (const QByteArray& unit : arrayUnits) {
            units.append((first & 0x3F) == 33 ? hevcSequenceParameterSetDeclaring(unit, size)
                                              : unit);
        }
    }
    // For item data, each unit goes ahead of the coded data with a 32-bit length, and the
    // configuration keeps its own arrays.
    if (place == ParameterSetPlace::itemData) {
        QByteArray data;
        for (const QByteArray& unit : units) {
            data += bigEndian32(quint32(unit.size())) + unit;
        }
        return {tile.configuration, data + tile.data, tile.side};
    }
    // Otherwise the original arrays stay and one more array of type 39, with its top bit set,
    // holds copies of all the gathered units, so each unit then appears twice in the
    // configuration.
    auto arrays = parameterSetArrays(tile.configuration);
    arrays.append({0x80 | 39, units});
    return {withParameterSetArrays(tile.configuration, arrays), tile.data, tile.side};
}

// One picture item, number 1: `declared` goes into its ispe whatever the tile's real size, and
// `missingDataBytes` makes both its extent length and the mdat size claim that many bytes more
// than the file holds.
QByteArray heifPicture(const CodedTile& tile, QSize declared, quint32 missingDataBytes) {
    const auto u8 = [](int value) { return QByteArray(1, char(value)); };
    const auto meta = [&](quint32 dataAt) {
        const QByteArray itemInfo = fullBox(
            "iinf", 0,
            bigEndian16(1) + fullBox("infe", 2, bigEndian16(1) + bigEndian16(0) + "hvc1" + u8(0)));
        // An iloc entry: item 1, construction method 0 (file offset), data reference 0, one extent
        // at `dataAt` of the claimed length.
        const QByteArray locations = bigEndian16(1) + bigEndian16(0) + bigEndian16(0) +
                                     bigEndian16(1) + bigEndian32(dataAt) +
                                     bigEndian32(quint32(tile.data.size()) + missingDataBytes);
        const QByteArray extent = fullBox(
            "ispe", 0,
            bigEndian32(quint32(declared.width())) + bigEndian32(quint32(declared.height())));
        // One ipma entry for item 1 with two properties: 0x81 is property 1, the hvcC, marked
        // essential; 2 is the ispe.
        const QByteArray association =
            fullBox("ipma", 0, bigEndian32(1) + bigEndian16(1) + u8(2) + u8(0x81) + u8(2));
        // The hdlr content is 4 zero bytes, the handler "pict", 12 reserved zero bytes and the
        // empty name's terminator.
        return fullBox("meta", 0,
                       fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0')) +
                           fullBox("pitm", 0, bigEndian16(1)) + itemInfo +
                           fullBox("iloc", 1, u8(0x44) + u8(0) + bigEndian16(1) + locations) +
                           box("iprp", box("ipco", tile.configuration + extent) + association));
    };
    // 24 bytes: the major brand, a zero minor version and the compatible brands mif1 and heic.
    const QByteArray fileType = box("ftyp", QByteArray("heic") + bigEndian32(0) + "mif1heic");
    // Every field is fixed width, so the meta box has the same size whatever offset it names;
    // building it once with 0 gives the size for the real offset.
    const qsizetype metaSize = meta(0).size();
    // The data begins after the ftyp, the meta and the 8-byte mdat header: with a 24-byte ftyp and
    // a 300-byte meta, at 332.
    return fileType + meta(quint32(fileType.size() + metaSize + 8)) +
           bigEndian32(quint32(8 + tile.data.size()) + missingDataBytes) + "mdat" + tile.data;
}

// Builds a derived item, such as a grid, over `places` tiles. Items are numbered from 1: without a
// thumbnail the derived item is item 1 and primary; with `asThumbnail`, item 1 is a coded photo,
// the derived item is 2 and is the photo's thumbnail. Tiles follow the derived item.
QByteArray heifDerived(const CodedTile& tile, const DerivedImage& derived, Tiles tiles,
                       bool asThumbnail) {
    const int places = derived.places;
    const quint16 photo = 1;
    const quint16 grid = asThumbnail ? 2 : 1;
    const quint16 firstTile = grid + 1;
    // With `Tiles::oneItem`, one tile item stands for every place; the derived item names it
    // `places` times.
    const int tileItems = tiles == Tiles::oneItem ? 1 : places;
    QList<quint16> codedItems;  // items with coded data, in order
    if (asThumbnail) {
        codedItems.append(photo);
    }
    for (int i = 0; i < tileItems; ++i) {
        codedItems.append(quint16(firstTile + i));
    }
    const auto u8 = [](int value) { return QByteArray(1, char(value)); };
    const auto meta = [&](quint32 dataAt) {
        QByteArray entries;
        const auto entry = [&](quint16 id, const char* type) {
            entries +=
                fullBox("infe", 2, bigEndian16(id) + bigEndian16(0) + type + QByteArray(1, '\0'));
        };
        if (asThumbnail) {
            entry(photo, "hvc1");
        }
        entry(grid, derived.type);
        for (int i = 0; i < tileItems; ++i) {
            entry(quint16(firstTile + i), "hvc1");
            if (derived.tilesDeclaredAgainAs) {
                entry(quint16(firstTile + i), derived.tilesDeclaredAgainAs);
            }
        }
        // Each coded item, the derived item, and each tile a second time when they are declared
        // again under another type.
        const int declarations =
            int(codedItems.size()) + 1 + (derived.tilesDeclaredAgainAs ? tileItems : 0);
        const QByteArray itemInfo =
            fullBox("iinf", 0, bigEndian16(quint16(declarations)) + entries);
        QByteArray named;
        for (int i = 0; i < places; ++i) {
            // dimg from the derived item to its places in order: for a 2 by 2 grid with its own
            // tiles, items 2, 3, 4 and 5.
            named += bigEndian16(tiles == Tiles::oneItem ? firstTile : quint16(firstTile + i));
        }
        QByteArray references =
            box("dimg", bigEndian16(grid) + bigEndian16(quint16(places)) + named);
        if (asThumbnail) {
            references += box("thmb", bigEndian16(grid) + bigEndian16(1) + bigEndian16(photo));
        }
        // The derived item's description lives in idat, so its entry uses construction method 1,
        // at offset 0 within idat.
        QByteArray locations = bigEndian16(grid) + bigEndian16(1) + bigEndian16(0) +
                               bigEndian16(1) + bigEndian32(0) +
                               bigEndian32(quint32(derived.description.size()));
        for (int i = 0; i < codedItems.size(); ++i) {
            const bool ownBytes = tiles == Tiles::ownData;
            // With `Tiles::ownData` each coded item gets its own copy of the tile data, the i-th
            // at `dataAt` plus i tile lengths; otherwise every coded item points at the one copy.
            const quint32 at = dataAt + quint32(ownBytes ? i * tile.data.size() : 0);
            locations += bigEndian16(codedItems[i]) + bigEndian16(0) + bigEndian16(0) +
                         bigEndian16(1) + bigEndian32(at) + bigEndian32(quint32(tile.data.size()));
        }
        const auto extent = [](QSize size) {
            return fullBox(
                "ispe", 0,
                bigEndian32(quint32(size.width())) + bigEndian32(quint32(size.height())));
        };
        // Property indices are 1-based: 1 the hvcC, 2 the tile's ispe, 3 the declared ispe, 4 the
        // extra property when there is one.
        const QByteArray properties =
            box("ipco", tile.configuration + extent(QSize(tile.side, tile.side)) +
                            extent(derived.declared) + derived.property);
        QByteArray associations;
        // Every coded item, the photo included, gets the hvcC (essential) and the tile's extent.
        for (const quint16 id : codedItems) {
            associations += bigEndian16(id) + u8(2) + u8(0x81) + u8(2);
        }
        const bool ownProperty = !derived.property.isEmpty();
        // The derived item gets the declared extent and, when given, the extra property, neither
        // marked essential.
        associations += bigEndian16(grid) + u8(ownProperty ? 2 : 1) + u8(3) +
                        (ownProperty ? u8(4) : QByteArray());
        const QByteArray association =
            fullBox("ipma", 0, bigEndian32(quint32(codedItems.size() + 1)) + associations);
        return fullBox(
            "meta", 0,
            fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0')) +
                fullBox("pitm", 0, bigEndian16(photo)) + itemInfo + fullBox("iref", 0, references) +
                fullBox(
                    "iloc", 1,
                    u8(0x44) + u8(0) + bigEndian16(quint16(codedItems.size() + 1)) + locations) +
                box("idat", derived.description) + box("iprp", properties + association) +
                (derived.metaPadding > 0 ? box("free", QByteArray(derived.metaPadding, '\0'))
                                         : QByteArray()));
    };
    const QByteArray fileType = box("ftyp", QByteArray("heic") + bigEndian32(0) + "mif1heic");
    const qsizetype metaSize = meta(0).size();
    // As many copies of the tile data as there are coded items when each owns its bytes, else one.
    const int copies = tiles == Tiles::ownData ? codedItems.size() : 1;
    return fileType + meta(quint32(fileType.size() + metaSize + 8)) +
           box("mdat", tile.data.repeated(copies));
}

QByteArray heifGrid(const CodedTile& tile, int across, Tiles tiles, bool asThumbnail) {
    // The canvas is exactly `across` tiles on each side: 3 tiles of 64 give 192.
    const int side = across * tile.side;
    // Version 0 with 16-bit sizes, the rows and columns less one, then the canvas.
    const QByteArray description = QByteArray(2, '\0') + char(across - 1) + char(across - 1) +
                                   bigEndian16(quint16(side)) + bigEndian16(quint16(side));
    // A square grid of across × across places, with the computed description and the canvas as the
    // declared size.
    return heifDerived(tile, {"grid", across * across, description, QSize(side, side), 0, {}},
                       tiles, asThumbnail);
}

QByteArray heifGrid(const CodedTile& tile, QSize layout, QSize canvas, const QByteArray& property,
                    const char* tilesDeclaredAgainAs) {
    // Rows come from the layout's height and columns from its width; the canvas may differ from
    // what the tiles cover, and every tile owns its data.
    const QByteArray description = QByteArray(2, '\0') + char(layout.height() - 1) +
                                   char(layout.width() - 1) + bigEndian16(quint16(canvas.width())) +
                                   bigEndian16(quint16(canvas.height()));
    return heifDerived(tile,
                       {"grid", layout.width() * layout.height(), description, canvas, 0, property,
                        tilesDeclaredAgainAs},
                       Tiles::ownData, false);
}

QByteArray pixelInformation(int bits) {
    // Declares three channels, each with the same bit depth.
    return fullBox("pixi", 0, QByteArray(1, char(3)) + QByteArray(3, char(bits)));
}

}  // namespace sorvela::test
