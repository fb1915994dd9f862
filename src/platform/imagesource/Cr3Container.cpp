#include "platform/imagesource/Cr3Container.h"

#include <QFile>

namespace sorvela {
namespace {

// Canon's box of metadata inside "moov", and the top-level box of the large preview.
const QByteArray metadataBoxId = QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");
const QByteArray previewBoxId = QByteArray::fromHex("eaf42b5e1c984b88b9fbb7dc406e4d16");

// No box we read is larger than this; anything claiming more is damaged.
constexpr qint64 largestBoxRead = 32 * 1024 * 1024;

quint32 bigEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

struct Box {
    QByteArray type;
    qint64 contentOffset = 0;  // from the start of the buffer or file
    qint64 contentSize = 0;
};

// The boxes laid out one after another in `bytes` from `begin` to `end`.
QList<Box> boxesIn(const QByteArray& bytes, qint64 begin, qint64 end) {
    QList<Box> boxes;
    qint64 at = begin;
    while (at + 8 <= end) {
        qint64 size = bigEndian32(bytes.constData() + at);
        qint64 header = 8;
        if (size == 1 && at + 16 <= end) {
            size = qint64(bigEndian32(bytes.constData() + at + 8)) << 32 |
                   bigEndian32(bytes.constData() + at + 12);
            header = 16;
        }
        if (size < header || at + size > end) {
            break;
        }
        boxes.append({bytes.mid(at + 4, 4), at + header, size - header});
        at += size;
    }
    return boxes;
}

// The JPEG stream inside a THMB or PRVW box: it starts a few header bytes in.
QByteArray jpegIn(const QByteArray& bytes, const Box& box) {
    const QByteArray content = bytes.mid(box.contentOffset, box.contentSize);
    const qsizetype start = content.indexOf("\xFF\xD8\xFF");
    if (start < 0 || start > 32) {
        return {};
    }
    return content.mid(start);
}

bool isCr3(QFile& file) {
    const QByteArray start = file.read(12);
    return start.size() == 12 && start.mid(4, 4) == "ftyp" && start.mid(8, 4) == "crx ";
}

// Checks the boxes laid out from `begin` to `end` of `file`, descending into the boxes
// that hold further boxes (at the offset their header leaves).
class LayoutWalk {
public:
    explicit LayoutWalk(QFile& file) : file_(file) {}

    bool nests(qint64 begin, qint64 end, int depth, bool topLevel) {
        if (depth > maximumDepth) {
            return false;
        }
        qint64 at = begin;
        while (at + 8 <= end) {
            if (++boxes_ > maximumBoxes || !file_.seek(at)) {
                return false;
            }
            const QByteArray header = file_.read(32);
            if (header.size() < 8) {
                return false;
            }
            qint64 size = bigEndian32(header.constData());
            qint64 headerSize = 8;
            if (size == 1) {
                if (header.size() < 16) {
                    return false;
                }
                size = qint64(bigEndian32(header.constData() + 8)) << 32 |
                       bigEndian32(header.constData() + 12);
                headerSize = 16;
            } else if (size == 0 && topLevel) {
                size = end - at;  // the last box runs to the end of the file
            }
            const qint64 children = childrenOffset(header, headerSize);
            // A file cut short (a card pulled mid-write, a sample trimmed for size) ends
            // inside its last data box; that is nothing a parser can loop on.
            if (topLevel && children == 0 && size > end - at) {
                return true;
            }
            if (size < headerSize || size > end - at) {
                return false;
            }
            if (children > 0 && (children > size || !nests(at + children, at + size, depth + 1, false))) {
                return false;
            }
            at += size;
        }
        return true;
    }

private:
    // Where the child boxes of a box begin, from its start; 0 for boxes holding data.
    static qint64 childrenOffset(const QByteArray& header, qint64 headerSize) {
        const QByteArray type = header.mid(4, 4);
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" ||
            type == "stbl" || type == "dinf") {
            return headerSize;
        }
        if (type == "stsd") {
            return headerSize + 8;  // version, flags and entry count
        }
        if (type == "CRAW") {
            return headerSize + 82;  // the sample entry's fixed fields
        }
        if (type == "uuid" && header.mid(headerSize, 16) == metadataBoxId) {
            return headerSize + 16;
        }
        return 0;
    }

    static constexpr int maximumDepth = 12;
    static constexpr qint64 maximumBoxes = 1 << 16;
    QFile& file_;
    qint64 boxes_ = 0;
};

}  // namespace

Cr3Container::Layout Cr3Container::layoutOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isCr3(file)) {
        return Layout::notCr3;
    }
    return LayoutWalk(file).nests(0, file.size(), 0, true) ? Layout::sound : Layout::damaged;
}

std::optional<Cr3Container> Cr3Container::read(const QString& path, Parts parts) {
    if (layoutOf(path) != Layout::sound) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !isCr3(file)) {
        return std::nullopt;
    }
    Cr3Container container;
    // Walk the top-level boxes by their headers, reading only the two we want.
    qint64 at = 0;
    const qint64 fileSize = file.size();
    while (at + 8 <= fileSize && file.seek(at)) {
        const QByteArray header = file.read(32);
        if (header.size() < 8) {
            break;
        }
        qint64 size = bigEndian32(header.constData());
        qint64 headerSize = 8;
        if (size == 1 && header.size() >= 16) {
            size = qint64(bigEndian32(header.constData() + 8)) << 32 |
                   bigEndian32(header.constData() + 12);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < headerSize) {
            break;
        }
        const QByteArray type = header.mid(4, 4);
        const bool isPreview = type == "uuid" && header.mid(headerSize, 16) == previewBoxId;
        const bool wanted = type == "moov" || (isPreview && parts == Parts::metadataAndImages);
        if (wanted && size <= largestBoxRead && file.seek(at)) {
            const QByteArray box = file.read(std::min(size, fileSize - at));
            if (type == "moov") {
                for (const Box& inner : boxesIn(box, headerSize, box.size())) {
                    if (inner.type != "uuid" || box.mid(inner.contentOffset, 16) != metadataBoxId) {
                        continue;
                    }
                    for (const Box& item : boxesIn(box, inner.contentOffset + 16,
                                                   inner.contentOffset + inner.contentSize)) {
                        if (item.type == "CMT1") {
                            container.exifTiff = box.mid(item.contentOffset, item.contentSize);
                        } else if (item.type == "CMT2") {
                            container.exifDirectory = box.mid(item.contentOffset, item.contentSize);
                        } else if (item.type == "CMT4") {
                            container.gpsDirectory = box.mid(item.contentOffset, item.contentSize);
                        } else if (item.type == "THMB" && parts == Parts::metadataAndImages) {
                            const QByteArray jpeg = jpegIn(box, item);
                            if (!jpeg.isEmpty())
                                container.jpegs.append(jpeg);
                        }
                    }
                }
            } else {
                // Eight bytes of Canon's own header, then the PRVW box.
                for (const Box& item : boxesIn(box, headerSize + 16 + 8, box.size())) {
                    if (item.type == "PRVW") {
                        const QByteArray jpeg = jpegIn(box, item);
                        if (!jpeg.isEmpty())
                            container.jpegs.append(jpeg);
                    }
                }
            }
        }
        at += size;
    }
    const bool found = parts == Parts::metadata
                           ? !container.exifTiff.isEmpty() || !container.exifDirectory.isEmpty() ||
                                 !container.gpsDirectory.isEmpty()
                           : !container.exifTiff.isEmpty() || !container.jpegs.isEmpty();
    if (!found) {
        return std::nullopt;
    }
    return container;
}

}  // namespace sorvela
