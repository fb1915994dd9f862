/*
 * Reads the Canon metadata blocks from a CR3 file laid out as nested ISO base media boxes. It
 * checks that the leading ftyp box names the "crx " brand, finds the top-level moov box and the
 * Canon uuid box inside it, then returns the payloads of that box's CMT1, CMT2 and CMT4 children
 * as the image, Exif and GPS directories. boxAt parses and bounds one header, findChild walks
 * siblings, and payload reads a size-capped body. A missing or malformed child leaves its
 * directory empty, and a file with none of the three gives nothing.
 */
#include "platform/Cr3MetadataBoxes.h"

#include <QFile>
#include <QtEndian>

namespace sorvela {

namespace {

// Each metadata block is a few kilobytes; anything far larger is not one.
constexpr qint64 maximumBlockSize = 4 * 1024 * 1024;
// Caps how many siblings findChild examines on one level, however many small boxes it holds.
constexpr int maximumBoxesPerLevel = 4096;

// The 16 bytes findChild compares with the start of a uuid box's payload to pick Canon's box.
const QByteArray canonUuid =
    QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");

struct Box {
    QByteArray type;
    qint64 payloadStart = 0;
    qint64 end = 0;
};

// The box starting at `offset`, bounded by `limit`; none when its header is malformed.
std::optional<Box> boxAt(QFile& file, qint64 offset, qint64 limit) {
    if (offset + 8 > limit || !file.seek(offset)) {
        return std::nullopt;
    }
    const QByteArray header = file.read(8);
    if (header.size() != 8) {
        return std::nullopt;
    }
    // A 32-bit size of 1 means a 64-bit size follows the type, and 0 means the box runs to
    // `limit`. For example, size 1 at offset 100 with a large size of 24 gives payloadStart 116
    // and end 124.
    quint64 size = qFromBigEndian<quint32>(header.constData());
    qint64 payloadStart = offset + 8;
    if (size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() != 8) {
            return std::nullopt;
        }
        size = qFromBigEndian<quint64>(large.constData());
        payloadStart += 8;
    } else if (size == 0) {
        size = quint64(limit - offset);
    }
    // Refuses a size shorter than its own header or reaching past the parent. Because size is then
    // at least 8, `end` always lies past `offset`, so findChild never revisits an offset.
    if (size < quint64(payloadStart - offset) || size > quint64(limit - offset)) {
        return std::nullopt;
    }
    return Box{header.mid(4, 4), payloadStart, offset + qint64(size)};
}

// The first child of [start, end) with this type (and, for "uuid" boxes, this UUID).
std::optional<Box> findChild(QFile& file, qint64 start, qint64 end, const QByteArray& type,
                             const QByteArray& uuid = {}) {
    qint64 offset = start;
    for (int count = 0; offset < end && count < maximumBoxesPerLevel; ++count) {
        const std::optional<Box> box = boxAt(file, offset, end);
        if (!box) {
            return std::nullopt;
        }
        if (box->type == type) {
            if (uuid.isEmpty()) {
                return box;
            }
            // A uuid box's payload starts after its 16 UUID bytes, and one with another UUID is
            // passed over.
            if (file.seek(box->payloadStart) && file.read(16) == uuid) {
                return Box{box->type, box->payloadStart + 16, box->end};
            }
        }
        offset = box->end;
    }
    return std::nullopt;
}

QByteArray payload(QFile& file, const std::optional<Box>& box) {
    // Empty for a missing box, a body over maximumBlockSize or a failed seek; a short read returns
    // only the bytes read.
    if (!box || box->end - box->payloadStart > maximumBlockSize || !file.seek(box->payloadStart)) {
        return {};
    }
    return file.read(box->end - box->payloadStart);
}

}  // namespace

std::optional<Cr3MetadataBoxes> Cr3MetadataBoxes::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const qint64 size = file.size();
    const std::optional<Box> fileType = boxAt(file, 0, size);
    if (!fileType || fileType->type != "ftyp" || !file.seek(fileType->payloadStart) ||
        file.read(4) != "crx ") {
        return std::nullopt;
    }
    // moov is sought among top-level boxes from offset 0, so the ftyp box is walked past.
    const std::optional<Box> movie = findChild(file, 0, size, "moov");
    if (!movie) {
        return std::nullopt;
    }
    const std::optional<Box> canon =
        findChild(file, movie->payloadStart, movie->end, "uuid", canonUuid);
    if (!canon) {
        return std::nullopt;
    }
    Cr3MetadataBoxes boxes;
    boxes.imageDirectory = payload(file, findChild(file, canon->payloadStart, canon->end, "CMT1"));
    boxes.exifDirectory = payload(file, findChild(file, canon->payloadStart, canon->end, "CMT2"));
    boxes.gpsDirectory = payload(file, findChild(file, canon->payloadStart, canon->end, "CMT4"));
    if (boxes.imageDirectory.isEmpty() && boxes.exifDirectory.isEmpty() &&
        boxes.gpsDirectory.isEmpty()) {
        return std::nullopt;
    }
    return boxes;
}

}  // namespace sorvela
