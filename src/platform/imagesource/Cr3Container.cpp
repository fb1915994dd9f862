#include "platform/imagesource/Cr3Container.h"

#include "platform/CardFile.h"
#include "platform/imagesource/IsoBox.h"

#include <QFile>

#include <limits>

namespace sorvela {
namespace {

// Canon's box of metadata inside "moov", and the top-level box of the large preview.
const QByteArray metadataBoxId = QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");
const QByteArray previewBoxId = QByteArray::fromHex("eaf42b5e1c984b88b9fbb7dc406e4d16");

// No box we read is larger than this; anything claiming more is damaged.
constexpr qint64 largestBoxRead = 32 * 1024 * 1024;

struct Box {
    QByteArray type;
    qint64 contentOffset = 0;  // from the start of the buffer or file
    qint64 contentSize = 0;
};

// The boxes laid out one after another in `bytes` from `begin` to `end`, up to the first
// that does not fit.
QList<Box> boxesIn(const QByteArray& bytes, qint64 begin, qint64 end) {
    QList<Box> boxes;
    end = std::min<qint64>(end, bytes.size());
    qint64 at = begin;
    while (at >= 0 && at < end) {
        const auto header = IsoBox::readHeader(QByteArrayView(bytes).sliced(at, end - at));
        const auto size = header ? IsoBox::sizeWithin(*header, end - at, false) : std::nullopt;
        if (!size) {
            break;
        }
        boxes.append({header->type, at + header->headerSize, *size - header->headerSize});
        at += *size;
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

// Checks the boxes laid out from `begin` to `end` of `file` the way LibRaw's CR3 parser
// walks them: it descends into every box of the types it takes for containers, wherever
// they appear, and never returns from a box that claims less than its header (0 above
// all) or more than its parent holds. `path` is the types of the boxes around, outermost
// first ("moovtrak"), which tells where the children of some boxes begin.
class LayoutWalk {
public:
    explicit LayoutWalk(QFile& file) : file_(file) {}

    bool nests(qint64 begin, qint64 end, const QByteArray& path) {
        const bool topLevel = path.isEmpty();
        if (path.size() / 4 > maximumDepth) {
            return false;
        }
        qint64 at = begin;
        while (end - at >= 8) {
            if (++boxes_ > maximumBoxes || !file_.seek(at)) {
                return false;
            }
            const QByteArray bytes = file_.read(32);
            const auto header = IsoBox::readHeader(bytes);
            if (!header) {
                return false;
            }
            const qint64 content = header->headerSize;
            const std::optional<qint64> children =
                childrenOffset(path, header->type, QByteArrayView(bytes).sliced(content));
            const auto size = IsoBox::sizeWithin(*header, end - at, topLevel);
            if (!size) {
                // A file cut short (a card pulled mid-write, a sample trimmed for size)
                // ends inside its last data box; that is nothing a parser can loop on, as
                // long as adding the size to the offset cannot wrap around.
                const quint64 declared = header->declaredSize.value_or(0);
                return topLevel && !children && declared >= quint64(content) &&
                       declared > quint64(end - at) && declared <= quint64(largestOffset);
            }
            if (children && (*children > *size - content ||
                             !nests(at + content + *children, at + *size, path + header->type))) {
                return false;
            }
            at += *size;
        }
        return true;
    }

private:
    // Where the child boxes of a box begin, from the start of its content; none for
    // boxes holding data. `content` is what was read of the content.
    static std::optional<qint64> childrenOffset(const QByteArray& path, const QByteArray& type,
                                                QByteArrayView content) {
        static const QList<QByteArray> containers{
            "dinf", "edts", "fiin", "ipro", "iprp", "mdia", "meco", "mere", "mfra",
            "minf", "moof", "moov", "mvex", "paen", "schi", "sinf", "skip", "stbl",
            "stsd", "strk", "tapt", "traf", "trak", "CCTP", "CRAW"};
        const QByteArray where = path + type;
        if (type == "uuid") {
            // Canon's metadata box holds boxes after its identifier.
            if (path == "moov" && content.startsWith(metadataBoxId)) {
                return 16;
            }
            return std::nullopt;
        }
        if (!containers.contains(type)) {
            return std::nullopt;
        }
        if (where == "moovuuidCCTP") {
            return 12;
        }
        if (where == "moovtrakmdiaminfstblstsd") {
            return 8;  // version, flags and entry count
        }
        if (where == "moovtrakmdiaminfstblstsdCRAW") {
            return 82;  // the sample entry's fixed fields
        }
        return 0;
    }

    static constexpr int maximumDepth = 12;
    static constexpr qint64 maximumBoxes = 1 << 16;
    static constexpr qint64 largestOffset = std::numeric_limits<qint64>::max();
    QFile& file_;
    qint64 boxes_ = 0;
};

}  // namespace

Cr3Container::Layout Cr3Container::layoutOf(const QString& path) {
    QFile file;
    if (!openCardFile(path, file) || !isCr3(file)) {
        return Layout::notCr3;
    }
    return LayoutWalk(file).nests(0, file.size(), {}) ? Layout::sound : Layout::damaged;
}

std::optional<Cr3Container> Cr3Container::read(const QString& path, Parts parts) {
    if (layoutOf(path) != Layout::sound) {
        return std::nullopt;
    }
    QFile file;
    if (!openCardFile(path, file) || !isCr3(file)) {
        return std::nullopt;
    }
    Cr3Container container;
    // Walk the top-level boxes by their headers, reading only the two we want.
    qint64 at = 0;
    const qint64 fileSize = file.size();
    while (fileSize - at >= 8 && file.seek(at)) {
        const QByteArray bytes = file.read(32);
        const auto header = IsoBox::readHeader(bytes);
        const auto size = header ? IsoBox::sizeWithin(*header, fileSize - at, true) : std::nullopt;
        if (!size) {
            break;
        }
        const qint64 headerSize = header->headerSize;
        const bool isPreview = header->type == "uuid" && bytes.mid(headerSize, 16) == previewBoxId;
        const bool isMovie = header->type == "moov";
        const bool wanted = isMovie || (isPreview && parts == Parts::metadataAndImages);
        if (wanted && *size <= largestBoxRead && file.seek(at)) {
            const QByteArray box = file.read(*size);
            if (isMovie) {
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
        at += *size;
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
