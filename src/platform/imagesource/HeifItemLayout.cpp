#include "platform/imagesource/HeifItemLayout.h"

#include "platform/imagesource/IsoBox.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <compare>
#include <limits>

namespace sorvela {
namespace {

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
        types.insert(id, type);
    }
    return true;
}

// What "iref" says of the items: which are thumbnails of another ("thmb"), and which
// tiles each derived image is made of ("dimg"), in order.
struct References {
    QSet<quint32> thumbnails;
    QHash<quint32, std::vector<quint32>> tiles;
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
        } else if (reference.type == "dimg") {
            const int count = int(from.number(2));
            if (count > from.remaining() / idSize) {
                return false;
            }
            std::vector<quint32>& tiles = references.tiles[id];
            for (int i = 0; i < count; ++i) {
                tiles.push_back(quint32(from.number(idSize)));
            }
        }
        if (!from.ok()) {
            return false;
        }
    }
    return true;
}

// Where an item's data lies: [begin, end) in the file, in "idat" or in another item,
// by the item location's construction method.
struct Extent {
    int construction = 0;
    quint64 begin = 0;
    quint64 end = 0;
    auto operator<=>(const Extent&) const = default;
};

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

}  // namespace

std::optional<HeifItemLayout> HeifItemLayout::read(BlockReader& reader) {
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
    QHash<quint32, QByteArray> types;
    References references;
    if (!iinf || !iloc || !readItemTypes(*meta, *iinf, types) ||
        (iref && !readReferences(*meta, *iref, references))) {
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
        const bool largeImage = construction == 0 && !references.thumbnails.contains(id) &&
                                (type == "hvc1" || type == "av01");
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
    for (auto grid = references.tiles.cbegin(); grid != references.tiles.cend(); ++grid) {
        if (types.value(grid.key()) == "grid" && sharesTileData(grid.value(), itemExtents)) {
            layout.gridsSharingTileData.push_back(grid.key());
        }
    }
    std::sort(layout.gridsSharingTileData.begin(), layout.gridsSharingTileData.end());
    return layout;
}

}  // namespace sorvela
