/*
 * Walks the directories of a TIFF structure breadth-first, from the first one through
 * next-directory links and Exif, GPS, interoperability and sub-image pointers. It adds up the
 * bytes each entry's value names outside the entry. Once an entry would take that sum past twice
 * the source's size, the entry's count-field offset is collected and its bytes are not added.
 * Source hides whether the bytes come from a FileReader or from memory, and zeroCountFields
 * applies the result in place. A Walk serves one call: countFieldsFrom fills its queue and visited
 * set.
 */
#include "platform/TiffNamedBytes.h"

#include "platform/TiffFormat.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <functional>

namespace sorvela::TiffNamedBytes {
namespace {

constexpr int entrySize = 12;
// exiv2 reads no directory of more entries, and follows no more directories than this
// (a chain that loops back, or thousands of sub-images, are not a camera's).
constexpr quint16 mostEntries = 256;
// Bounds the directories read, not the offsets queued; the visited set alone already ends a chain
// that loops.
constexpr int mostDirectories = 256;

constexpr quint16 subImagesTag = 0x014A;
constexpr quint16 exifTag = 0x8769;
constexpr quint16 gpsTag = 0x8825;
constexpr quint16 interoperabilityTag = 0xA005;

// The bytes a walk reads: a file, or a TIFF structure already read.
struct Source {
    qint64 size = 0;
    // Gives false when the range cannot be read; target must have room for length bytes.
    std::function<bool(qint64 offset, void* target, qint64 length)> readInto;

    std::optional<QByteArray> read(qint64 offset, qint64 length) const {
        QByteArray bytes(length, Qt::Uninitialized);
        return readInto(offset, bytes.data(), length) ? std::optional(bytes) : std::nullopt;
    }
};

class Walk {
public:
    Walk(const Source& file, TiffFormat::Header header) : file_(file), header_(header) {}

    quint16 u16(const uchar* at) const { return header_.u16(at); }
    quint32 u32(const uchar* at) const { return header_.u32(at); }

    QList<qint64> countFieldsFrom(qint64 firstDirectory) {
        pending_.append(firstDirectory);
        // Taking from the front makes the walk breadth-first; an offset seen before is dropped,
        // and reading stops after mostDirectories distinct directories even with offsets left.
        while (!pending_.isEmpty() && visited_.size() < mostDirectories) {
            const qint64 directory = pending_.takeFirst();
            if (!visited_.contains(directory)) {
                visited_.insert(directory);
                readDirectory(directory);
            }
        }
        return overBudget_;
    }

private:
    void readDirectory(qint64 at) {
        uchar countBytes[2];
        // A negative offset, an unreadable count or more than 256 entries drops the whole
        // directory, its entries and its next link alike.
        if (at < 0 || !file_.readInto(at, countBytes, 2) || u16(countBytes) > mostEntries) {
            return;
        }
        const qint64 count = u16(countBytes);
        // The 4 extra bytes hold the next directory's offset; if entries and offset cannot all be
        // read, no entry of this directory counts.
        const std::optional<QByteArray> entries = file_.read(at + 2, count * entrySize + 4);
        if (!entries) {
            return;
        }
        const auto* bytes = reinterpret_cast<const uchar*>(entries->constData());
        for (qint64 index = 0; index < count; ++index) {
            readEntry(bytes + index * entrySize, at + 2 + index * entrySize);
        }
        if (const quint32 next = u32(bytes + count * entrySize); next != 0) {
            pending_.append(next);
        }
    }

    void readEntry(const uchar* entry, qint64 entryAt) {
        const quint16 tag = u16(entry);
        const quint16 type = u16(entry + 2);
        const qint64 count = u32(entry + 4);
        const quint32 value = u32(entry + 8);
        // count is below 2^32 and a type at most 8 bytes, so the product fits in qint64.
        const qint64 length = count * TiffFormat::typeSize(type);
        if (length > 4) {
            // What lies past the end of the file is never read, and costs nothing.
            const qint64 named = value < file_.size ? std::min(length, file_.size - value) : 0;
            // Compared as a difference so the sum cannot overflow: with a 1,000-byte file and
            // 1,500 already counted, an entry naming 600 is reported and not added, and its
            // pointers are not followed.
            if (named > budget() - named_) {
                // The count field follows the entry's tag and type, 4 bytes in.
                overBudget_.append(entryAt + 4);
                return;
            }
            named_ += named;
        }
        // A pointer with any other count is not followed.
        if ((tag == exifTag || tag == gpsTag || tag == interoperabilityTag) && count == 1) {
            pending_.append(value);
        } else if (tag == subImagesTag && (type == 4 || type == 13)) {
            readSubImages(count, value);
        }
    }

    void readSubImages(qint64 count, quint32 value) {
        // A single offset lies in the entry's value field itself.
        if (count == 1) {
            pending_.append(value);
            return;
        }
        // At most mostDirectories offsets are read; a list that cannot be read adds none.
        const std::optional<QByteArray> offsets =
            file_.read(value, std::min<qint64>(count, mostDirectories) * 4);
        for (qsizetype at = 0; offsets && at < offsets->size(); at += 4) {
            pending_.append(u32(reinterpret_cast<const uchar*>(offsets->constData()) + at));
        }
    }

    // One allowance for all entries of the whole walk together, not one per directory.
    qint64 budget() const { return 2 * file_.size; }

    const Source& file_;
    const TiffFormat::Header header_;
    QList<qint64> pending_;
    QSet<qint64> visited_;
    qint64 named_ = 0;
    QList<qint64> overBudget_;
};

}  // namespace

namespace {

// A source without 8 readable bytes starting "II" or "MM" gives an empty list.
QList<qint64> overBudgetCountFields(const Source& source) {
    uchar header[8];
    if (!source.readInto(0, header, sizeof header)) {
        return {};
    }
    const std::optional<TiffFormat::Header> tiff = TiffFormat::Header::read(header);
    if (!tiff) {
        return {};
    }
    return Walk(source, *tiff).countFieldsFrom(tiff->firstDirectory);
}

}  // namespace

QList<qint64> overBudgetCountFields(const FileReader& file) {
    return overBudgetCountFields(
        Source{file.size(), [&](qint64 offset, void* target, qint64 length) {
                   return file.readInto(offset, target, length);
               }});
}

QList<qint64> overBudgetCountFields(QByteArrayView tiff) {
    return overBudgetCountFields(Source{
        tiff.size(), [&](qint64 offset, void* target, qint64 length) {
            // Refuses any range outside the view, checked so that offset plus length cannot
            // overflow.
            if (offset < 0 || length < 0 || offset > tiff.size() || length > tiff.size() - offset) {
                return false;
            }
            std::memcpy(target, tiff.data() + offset, size_t(length));
            return true;
        }});
}

void zeroCountFields(QByteArray& tiff) {
    for (const qint64 field : overBudgetCountFields(QByteArrayView(tiff))) {
        // All offsets are gathered over the unchanged bytes first; each lies inside entries the
        // walk read from this same buffer.
        std::memset(tiff.data() + field, 0, 4);
    }
}

}  // namespace sorvela::TiffNamedBytes
