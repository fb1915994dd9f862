#include "platform/imagesource/HeifItemLayout.h"

#include "platform/imagesource/HeifDecodeCosts.h"
#include "platform/imagesource/HeifDecodedImage.h"
#include "platform/imagesource/HeifItemData.h"
#include "platform/imagesource/HevcConfiguration.h"
#include "platform/imagesource/IsoBox.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace sorvela {
namespace {

using HeifItemData::Extent;

// Real files have a few dozen items (a 48-tile grid, a thumbnail, Exif, depth), a
// 200-megapixel photo some hundreds; the bounds keep a damaged file from costing more
// than a few reads. The boxes inside "meta" are read from memory; its item and reference
// lists hold a box or so per item, and are bounded as the items are.
constexpr int maximumBoxes = 1024;
constexpr quint32 maximumItems = 4096;
constexpr qint64 maximumMetaSize = 4 * 1024 * 1024;

struct Box {
    QByteArray type;
    qint64 payload = 0;  // where the payload starts
    qint64 end = 0;
};

// Big-endian reading of one box's bytes, every read bounds-checked.
class Cursor {
public:
    Cursor(const QByteArray& bytes, qsizetype at, qsizetype end)
        : bytes_(bytes), at_(at), end_(std::min(end, bytes.size())) {}

    bool ok() const { return ok_; }
    qsizetype position() const { return at_; }
    qsizetype remaining() const { return end_ - at_; }

    quint64 number(int size) {
        if (size < 0 || size > 8 || at_ + size > end_) {
            ok_ = false;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            value = value << 8 | uchar(bytes_[at_ + i]);
        }
        at_ += size;
        return value;
    }
    QByteArray fourcc() {
        if (at_ + 4 > end_) {
            ok_ = false;
            return {};
        }
        at_ += 4;
        return bytes_.mid(at_ - 4, 4);
    }

private:
    const QByteArray& bytes_;
    qsizetype at_;
    qsizetype end_;
    bool ok_ = true;
};

// The box whose header starts `header` (read at `at` of a space of `space` bytes), with
// its offsets counted from where `header` lies; none when the header is malformed or the
// box overruns the space.
std::optional<Box> boxAt(const QByteArray& header, qsizetype headerAt, qint64 at, qint64 space) {
    if (headerAt < 0 || headerAt > header.size()) {
        return std::nullopt;
    }
    const auto parsed = IsoBox::readHeader(QByteArrayView(header).sliced(headerAt));
    const auto size = parsed ? IsoBox::sizeWithin(*parsed, space, true) : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    return Box{parsed->type, at + parsed->headerSize, at + *size};
}

// The boxes inside [start, end) of `bytes`.
std::optional<std::vector<Box>> childBoxes(const QByteArray& bytes, qsizetype start,
                                           qsizetype end) {
    std::vector<Box> boxes;
    qsizetype at = start;
    while (at < end) {
        if (boxes.size() >= maximumItems) {
            return std::nullopt;
        }
        const auto box = boxAt(bytes, at, at, end - at);
        if (!box) {
            return std::nullopt;
        }
        boxes.push_back(*box);
        at = qsizetype(box->end);
    }
    return boxes;
}

const Box* find(const std::vector<Box>& boxes, const char* type) {
    for (const Box& box : boxes) {
        if (box.type == type) {
            return &box;
        }
    }
    return nullptr;
}

// "iinf": the type of every item.
bool readItemTypes(const QByteArray& meta, const Box& iinf, QHash<quint32, QByteArray>& types) {
    Cursor cursor(meta, iinf.payload, iinf.end);
    const int version = int(cursor.number(1));
    cursor.number(3);
    cursor.number(version == 0 ? 2 : 4);  // entry count: the boxes that follow say it
    const auto entries = childBoxes(meta, cursor.position(), iinf.end);
    if (!cursor.ok() || !entries) {
        return false;
    }
    for (const Box& infe : *entries) {
        if (infe.type != "infe") {
            continue;
        }
        Cursor entry(meta, infe.payload, infe.end);
        const int infeVersion = int(entry.number(1));
        entry.number(3);
        if (infeVersion < 2) {
            return false;  // types came with version 2; older files are read whole
        }
        const quint32 id = quint32(entry.number(infeVersion == 2 ? 2 : 4));
        entry.number(2);  // protection index
        const QByteArray type = entry.fourcc();
        if (!entry.ok()) {
            return false;
        }
        // An item declared twice is of the type it is first declared as, as libheif takes it:
        // that is how it is decoded, and so how it must be weighed.
        if (!types.contains(id)) {
            types.insert(id, type);
        }
    }
    return true;
}

// What "iref" says of the items: which are thumbnails of another ("thmb"), and what each
// image is made of.
struct References {
    QSet<quint32> thumbnails;
    HeifDecodeCosts::Uses uses;
};

bool readReferences(const QByteArray& meta, const Box& iref, References& references) {
    Cursor cursor(meta, iref.payload, iref.end);
    const int version = int(cursor.number(1));
    cursor.number(3);
    const auto boxes = childBoxes(meta, cursor.position(), iref.end);
    if (!cursor.ok() || !boxes) {
        return false;
    }
    const int idSize = version == 0 ? 2 : 4;
    for (const Box& reference : *boxes) {
        Cursor from(meta, reference.payload, reference.end);
        const quint32 id = quint32(from.number(idSize));
        if (reference.type == "thmb") {
            references.thumbnails.insert(id);
        } else if (reference.type == "dimg" || reference.type == "auxl") {
            const int count = int(from.number(2));
            if (count > from.remaining() / idSize) {
                return false;
            }
            for (int i = 0; i < count; ++i) {
                const quint32 to = quint32(from.number(idSize));
                if (reference.type == "dimg") {
                    references.uses.tiles[id].push_back(to);
                } else {
                    references.uses.auxiliaries[to].push_back(id);
                }
            }
        }
        if (!from.ok()) {
            return false;
        }
    }
    return true;
}

// The thumbnails and every image one is made of: its tiles when it is a grid, and its own
// alpha (an auxiliary image referring to the thumbnail, as libheif's encoder writes for a
// photo with alpha). A quick thumbnail decodes them all, so they are read with it.
QSet<quint32> thumbnailParts(const References& references) {
    QSet<quint32> parts = references.thumbnails;
    std::vector<quint32> pending(parts.cbegin(), parts.cend());
    while (!pending.empty()) {
        const quint32 image = pending.back();
        pending.pop_back();
        for (const auto* uses : {&references.uses.tiles, &references.uses.auxiliaries}) {
            const auto found = uses->constFind(image);
            if (found == uses->cend()) {
                continue;
            }
            for (const quint32 part : *found) {
                if (!parts.contains(part)) {
                    parts.insert(part);
                    pending.push_back(part);
                }
            }
        }
    }
    return parts;
}

// Whether two tiles of `tiles` are the same coded data: one tile named twice, or two
// whose extents overlap.
bool sharesTileData(const std::vector<quint32>& tiles,
                    const QHash<quint32, std::vector<Extent>>& extents) {
    std::vector<Extent> all;
    for (const quint32 tile : tiles) {
        const auto found = extents.constFind(tile);
        if (found != extents.cend()) {
            all.insert(all.end(), found->begin(), found->end());
        }
    }
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i].construction == all[i - 1].construction && all[i].begin < all[i - 1].end) {
            return true;
        }
    }
    return false;
}

// Pixels of a width and height as declared, up to 2^62 so that no product overflows.
qint64 area(quint64 width, quint64 height) {
    constexpr quint64 side = quint64(1) << 31;
    return qint64(std::min(width, side)) * qint64(std::min(height, side));
}

// What "iprp" declares of each item: the largest picture its properties declare, in
// pixels (its image extent, "ispe", and the coded picture of its HEVC configuration,
// "hvcC"), and what that configuration says of its coded picture.
struct DeclaredProperties {
    QHash<quint32, qint64> pixels;
    QHash<quint32, HevcConfiguration::CodedPicture> hevcPictures;
};

bool readProperties(const QByteArray& meta, const Box& iprp, DeclaredProperties& declared) {
    const auto children = childBoxes(meta, iprp.payload, iprp.end);
    const Box* ipco = children ? find(*children, "ipco") : nullptr;
    const auto properties = ipco ? childBoxes(meta, ipco->payload, ipco->end) : std::nullopt;
    if (!properties) {
        return false;
    }
    std::vector<qint64> propertyPixels;
    std::vector<std::optional<HevcConfiguration::CodedPicture>> propertyPictures;
    for (const Box& property : *properties) {
        qint64 pixels = 0;
        std::optional<HevcConfiguration::CodedPicture> picture;
        if (property.type == "ispe") {
            Cursor extent(meta, property.payload, property.end);
            extent.number(4);
            const quint64 width = extent.number(4);
            const quint64 height = extent.number(4);
            pixels = extent.ok() ? area(width, height) : 0;
        } else if (property.type == "hvcC") {
            picture = HevcConfiguration::read(
                QByteArrayView(meta).sliced(property.payload, property.end - property.payload));
            if (picture && picture->size) {
                pixels = area(quint64(picture->size->width()), quint64(picture->size->height()));
            }
        }
        propertyPixels.push_back(pixels);
        propertyPictures.push_back(picture);
    }
    for (const Box& ipma : *children) {
        if (ipma.type != "ipma") {
            continue;
        }
        Cursor cursor(meta, ipma.payload, ipma.end);
        const int version = int(cursor.number(1));
        const bool wideIndices = cursor.number(3) & 1;
        const quint64 entries = cursor.number(4);
        if (!cursor.ok() || entries > maximumItems) {
            return false;
        }
        for (quint64 i = 0; i < entries; ++i) {
            const quint32 id = quint32(cursor.number(version < 1 ? 2 : 4));
            const int associations = int(cursor.number(1));
            for (int a = 0; a < associations; ++a) {
                const quint64 index =
                    wideIndices ? cursor.number(2) & 0x7FFF : cursor.number(1) & 0x7F;
                if (index >= 1 && index <= propertyPixels.size()) {
                    declared.pixels[id] =
                        std::max(declared.pixels.value(id), propertyPixels[index - 1]);
                    if (const auto& picture = propertyPictures[index - 1]) {
                        declared.hevcPictures[id] =
                            HevcConfiguration::larger(declared.hevcPictures.value(id), *picture);
                    }
                }
            }
            if (!cursor.ok()) {
                return false;
            }
        }
    }
    return true;
}

// Where the properties declare sample depths past 8 bits, as offsets of `meta`: the luma
// and chroma depths of each HEVC configuration ("hvcC") and with `pixelInformation`, the
// depth of each channel that pixel information ("pixi") gives; each with the byte that
// declares 8 bits in its place.
std::vector<std::pair<qint64, char>> deepSampleDepths(const QByteArray& meta, const Box& iprp,
                                                      bool pixelInformation) {
    std::vector<std::pair<qint64, char>> depths;
    const auto children = childBoxes(meta, iprp.payload, iprp.end);
    const Box* ipco = children ? find(*children, "ipco") : nullptr;
    const auto properties = ipco ? childBoxes(meta, ipco->payload, ipco->end) : std::nullopt;
    if (!properties) {
        return depths;
    }
    for (const Box& property : *properties) {
        if (property.type == "hvcC") {
            // The depths less 8 in the low three bits of two bytes, after the profile,
            // level, parallelism and chroma fields; the other bits are reserved as ones.
            constexpr qint64 lumaDepthAt = 17;
            for (qint64 at = property.payload + lumaDepthAt;
                 at < std::min(property.payload + lumaDepthAt + 2, property.end); ++at) {
                const char declared = meta[qsizetype(at)];
                if ((declared & 7) != 0) {
                    depths.emplace_back(at, char(declared & ~7));
                }
            }
        } else if (property.type == "pixi" && pixelInformation) {
            // A version and flags, the number of channels, then each one's depth.
            Cursor cursor(meta, property.payload, property.end);
            cursor.number(4);
            const int channels = int(cursor.number(1));
            for (int channel = 0; channel < channels && cursor.ok(); ++channel) {
                const qsizetype at = cursor.position();
                if (cursor.number(1) > 8 && cursor.ok()) {
                    depths.emplace_back(at, char(8));
                }
            }
        }
    }
    return depths;
}

// Our HEVC decoder hands the decoder every NAL unit of an item's data, which the reader
// walks for their parameter sets; no writer puts more than a few hundred in a file.
constexpr int maximumCodedUnits = 65536;

// The canvas a grid or an overlay declares in its data, in pixels; none when the data is
// too short to say.
std::optional<qint64> declaredCanvas(const QByteArray& type, const QByteArray& data) {
    // Both start with a version and flags, whose lowest bit widens the sizes to 32 bits;
    // a grid's rows and columns follow, an overlay's fill colour.
    Cursor cursor(data, 0, data.size());
    cursor.number(1);
    const int sizeBytes = cursor.number(1) & 1 ? 4 : 2;
    cursor.number(type == "grid" ? 2 : 8);
    const quint64 width = cursor.number(sizeBytes);
    const quint64 height = cursor.number(sizeBytes);
    return cursor.ok() ? std::optional(area(width, height)) : std::nullopt;
}

}  // namespace

std::optional<HeifItemLayout> HeifItemLayout::read(BlockReader& reader, bool readsLargeImages) {
    const qint64 fileSize = reader.file().size();
    // The top-level boxes, read by their headers alone, up to "meta".
    qint64 at = 0;
    std::optional<Box> metaBox;
    for (int count = 0; at < fileSize && count < maximumBoxes && !metaBox; ++count) {
        const auto header = reader.read(at, std::min<qint64>(16, fileSize - at));
        if (!header || header->size() < 8) {
            return std::nullopt;
        }
        const auto box = boxAt(*header, 0, at, fileSize - at);
        if (!box) {
            return std::nullopt;
        }
        if (box->type == "meta") {
            metaBox = box;
        }
        at = box->end;
    }
    if (!metaBox || metaBox->end - metaBox->payload > maximumMetaSize) {
        return std::nullopt;
    }
    const auto meta = reader.read(metaBox->payload, metaBox->end - metaBox->payload);
    if (!meta) {
        return std::nullopt;
    }
    // "meta" is a full box: its children follow the version and flags.
    const auto children = childBoxes(*meta, 4, meta->size());
    if (!children) {
        return std::nullopt;
    }
    const Box* iinf = find(*children, "iinf");
    const Box* iloc = find(*children, "iloc");
    const Box* iref = find(*children, "iref");
    const Box* iprp = find(*children, "iprp");
    QHash<quint32, QByteArray> types;
    References references;
    DeclaredProperties declared;
    if (!iinf || !iloc || !readItemTypes(*meta, *iinf, types) ||
        (iref && !readReferences(*meta, *iref, references)) ||
        (iprp && !readProperties(*meta, *iprp, declared))) {
        return std::nullopt;
    }

    // "iloc": the extents of every item, in the file unless built from "idat".
    Cursor cursor(*meta, iloc->payload, iloc->end);
    const int version = int(cursor.number(1));
    cursor.number(3);
    const quint64 sizes = cursor.number(1);
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15);
    const quint64 moreSizes = cursor.number(1);
    const int baseOffsetSize = int(moreSizes >> 4);
    const int indexSize = version >= 1 ? int(moreSizes & 15) : 0;
    const int idSize = version < 2 ? 2 : 4;
    const quint32 items = quint32(cursor.number(idSize));
    // Counts are bounded by what the box can hold, so a damaged count costs no more
    // than the box's size: an item takes its id, data reference, base offset and
    // extent count (and construction method), an extent its index, offset and length.
    const qint64 itemBytes = idSize + (version >= 1 ? 2 : 0) + 2 + baseOffsetSize + 2;
    const qint64 extentBytes = indexSize + offsetSize + lengthSize;
    if (!cursor.ok() || version > 2 || items > maximumItems ||
        qint64(items) > cursor.remaining() / itemBytes) {
        return std::nullopt;
    }
    HeifItemLayout layout;
    QHash<quint32, std::vector<Extent>> itemExtents;
    QSet<quint32> largeImages;
    const QSet<quint32> thumbnails = thumbnailParts(references);
    for (quint32 i = 0; i < items; ++i) {
        const quint32 id = quint32(cursor.number(idSize));
        const int construction = version >= 1 ? int(cursor.number(2) & 15) : 0;
        cursor.number(2);  // data reference index
        const quint64 base = cursor.number(baseOffsetSize);
        const int extents = int(cursor.number(2));
        // An extent of no bytes at all can only stand for the whole data, once.
        if (extentBytes == 0 ? extents > 1 : extents > cursor.remaining() / extentBytes) {
            return std::nullopt;
        }
        const QByteArray type = types.value(id);
        const bool largeImage = construction == 0 && !thumbnails.contains(id) &&
                                (type == "hvc1" || type == "av01");
        if (largeImage) {
            largeImages.insert(id);
        }
        for (int e = 0; e < extents; ++e) {
            cursor.number(indexSize);
            const quint64 relative = cursor.number(offsetSize);
            const quint64 length = cursor.number(lengthSize);
            if (!cursor.ok() || relative > std::numeric_limits<quint64>::max() - base) {
                return std::nullopt;
            }
            const quint64 offset = base + relative;
            // A length of zero means the rest of the file.
            const quint64 end = length == 0 || length > std::numeric_limits<quint64>::max() - offset
                                    ? std::numeric_limits<quint64>::max()
                                    : offset + length;
            itemExtents[id].push_back({construction, offset, end});
            if (largeImage && length > 0 && offset < quint64(fileSize) &&
                length <= quint64(fileSize) - offset) {
                layout.largeImageData.emplace_back(qint64(offset), qint64(offset + length));
            }
        }
    }
    if (!cursor.ok()) {
        return std::nullopt;
    }
    std::sort(layout.largeImageData.begin(), layout.largeImageData.end());
    // Overlapping extents (which no writer makes) are merged so the ranges stay ordered.
    std::vector<std::pair<qint64, qint64>> merged;
    for (const auto& range : layout.largeImageData) {
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    layout.largeImageData = std::move(merged);
    for (auto grid = references.uses.tiles.cbegin(); grid != references.uses.tiles.cend(); ++grid) {
        if (types.value(grid.key()) == "grid" && sharesTileData(grid.value(), itemExtents)) {
            layout.gridsSharingTileData.push_back(grid.key());
        }
    }
    std::sort(layout.gridsSharingTileData.begin(), layout.gridsSharingTileData.end());

    // A grid or overlay is painted on the canvas its data declares, whatever its
    // properties say.
    QHash<quint32, qint64>& ownPixels = declared.pixels;
    const Box* idat = find(*children, "idat");
    const HeifItemData::Places places{
        reader, idat ? QByteArrayView(*meta).sliced(idat->payload, idat->end - idat->payload)
                     : QByteArrayView()};
    for (auto item = types.cbegin(); item != types.cend(); ++item) {
        if (item.value() != "grid" && item.value() != "iovl") {
            continue;
        }
        const auto data = HeifItemData::leadingBytes(itemExtents.value(item.key()), places, 32);
        if (const auto canvas = data ? declaredCanvas(item.value(), *data) : std::nullopt) {
            ownPixels[item.key()] = std::max(ownPixels.value(item.key()), *canvas);
        }
    }
    QList<quint32> images = types.keys();
    std::sort(images.begin(), images.end());
    QSet<quint32> codedPictures;
    for (auto item = types.cbegin(); item != types.cend(); ++item) {
        if (item.value() == "hvc1" || item.value() == "av01") {
            codedPictures.insert(item.key());
        }
    }
    // The coded data of each HEVC item: its parameter sets are weighed with those of its
    // configuration, and the data itself is held while it decodes.
    QHash<quint32, qint64> ownHeld = ownPixels;
    int unitsLeft = maximumCodedUnits;
    for (auto item = types.cbegin(); item != types.cend(); ++item) {
        if (item.value() != "hvc1") {
            continue;
        }
        const quint32 id = item.key();
        const std::vector<Extent>& extents = itemExtents[id];
        const quint64 dataBytes = HeifItemData::bytesWithin(extents, places);
        HevcConfiguration::CodedPicture& picture = declared.hevcPictures[id];
        if ((readsLargeImages || !largeImages.contains(id)) &&
            !HeifItemData::foldParameterSets(extents, places, unitsLeft, picture)) {
            return std::nullopt;
        }
        if (picture.size) {
            ownPixels[id] = std::max(ownPixels.value(id), area(quint64(picture.size->width()),
                                                               quint64(picture.size->height())));
        }
        ownHeld[id] = HeifDecodedImage::hevcHeldPixels(
            ownPixels.value(id), picture.bitDepth, picture.chromaFormat,
            qint64(std::min<quint64>(dataBytes, quint64(fileSize))));
    }
    HeifDecodeCosts::Costs costs =
        HeifDecodeCosts::of(images, ownPixels, ownHeld, codedPictures, references.uses);
    layout.decodedPixels = std::move(costs.decoded);
    layout.heldPixels = std::move(costs.held);
    layout.largestCodedPicture = std::move(costs.largestPicture);
    for (auto picture = declared.hevcPictures.cbegin(); picture != declared.hevcPictures.cend();
         ++picture) {
        if (types.value(picture.key()) == "hvc1") {
            layout.hevcPictures.insert(picture.key(), picture.value());
        }
    }

    if (iprp) {
        const bool av1 = std::find(types.cbegin(), types.cend(), "av01") != types.cend();
        for (const auto& [at, eightBits] : deepSampleDepths(*meta, *iprp, !av1)) {
            layout.eightBitDepths.emplace_back(metaBox->payload + at, eightBits);
        }
    }
    return layout;
}

}  // namespace sorvela
