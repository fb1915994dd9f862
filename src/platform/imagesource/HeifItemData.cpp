#include "platform/imagesource/HeifItemData.h"

#include <QtEndian>

#include <algorithm>

namespace sorvela::HeifItemData {
namespace {

// A walk of the NAL units reads a few bytes of each, and of a sequence parameter set no
// more than the size it declares needs.
constexpr qint64 parameterSetBytesRead = 512;

// An item's data read front to back, each extent entered once, after the one before it:
// what is read or skipped next always follows what was.
class Walk {
public:
    Walk(const std::vector<Extent>& extents, const Places& places)
        : extents_(extents), places_(places) {}

    // Up to `length` more bytes into `target`, fewer when the data ends first; -1 when a
    // part of them lies elsewhere or cannot be read.
    qint64 read(char* target, qint64 length) {
        qint64 done = 0;
        while (done < length) {
            if (left_ == 0 && !enterNext()) {
                return ended_ ? done : -1;
            }
            const qint64 count = qint64(std::min(quint64(length - done), left_));
            if (extents_[next_ - 1].construction == 0) {
                if (!places_.file.readInto(qint64(at_), target + done, count)) {
                    return -1;
                }
            } else {
                std::copy_n(places_.idat.data() + at_, count, target + done);
            }
            at_ += quint64(count);
            left_ -= quint64(count);
            done += count;
        }
        return done;
    }

    // Past `length` more bytes; false when the data ends first or a part of them lies
    // elsewhere.
    bool skip(quint64 length) {
        while (length > 0) {
            if (left_ == 0 && !enterNext()) {
                return false;
            }
            const quint64 count = std::min(length, left_);
            at_ += count;
            left_ -= count;
            length -= count;
        }
        return true;
    }

private:
    // Into the next extent; false when there is none (`ended_`) or its bytes lie elsewhere.
    bool enterNext() {
        if (next_ == extents_.size()) {
            ended_ = true;
            return false;
        }
        const Extent& extent = extents_[next_++];
        left_ = bytesWithin(extent, places_);
        at_ = extent.begin;
        return left_ > 0;
    }

    const std::vector<Extent>& extents_;
    const Places& places_;
    size_t next_ = 0;   // the extent entered next
    quint64 at_ = 0;    // where the next byte lies in the file or "idat"
    quint64 left_ = 0;  // bytes left in the extent entered last
    bool ended_ = false;
};

}  // namespace

quint64 bytesWithin(const Extent& extent, const Places& places) {
    const quint64 space = extent.construction == 0   ? quint64(places.file.file().size())
                          : extent.construction == 1 ? quint64(places.idat.size())
                                                     : 0;
    return extent.begin < space ? std::min(extent.end, space) - extent.begin : 0;
}

quint64 bytesWithin(const std::vector<Extent>& extents, const Places& places) {
    quint64 bytes = 0;
    for (const Extent& extent : extents) {
        bytes += bytesWithin(extent, places);
    }
    return bytes;
}

std::optional<QByteArray> leadingBytes(const std::vector<Extent>& extents, const Places& places,
                                       qint64 length) {
    QByteArray bytes(length, Qt::Uninitialized);
    const qint64 read = Walk(extents, places).read(bytes.data(), length);
    if (read < 0) {
        return std::nullopt;
    }
    bytes.truncate(read);
    return bytes;
}

bool foldParameterSets(const std::vector<Extent>& extents, const Places& places, int& unitsLeft,
                       HevcConfiguration::CodedPicture& picture) {
    const quint64 dataBytes = bytesWithin(extents, places);
    Walk walk(extents, places);
    quint64 at = 0;
    while (dataBytes - at >= 4) {
        if (--unitsLeft < 0) {
            return false;
        }
        char lengthBytes[4];
        if (walk.read(lengthBytes, 4) != 4) {
            return false;
        }
        const quint64 length = qFromBigEndian<quint32>(lengthBytes);
        at += 4;
        if (length > dataBytes - at) {
            break;  // the decoder is handed none of it
        }
        at += length;
        if (length == 0) {
            continue;
        }
        // The unit's type is in its first byte.
        char first = 0;
        if (walk.read(&first, 1) != 1) {
            return false;
        }
        qint64 read = 1;
        if (HevcConfiguration::isSequenceParameterSet(QByteArrayView(&first, 1))) {
            QByteArray unit(qsizetype(std::min<quint64>(length, parameterSetBytesRead)),
                            Qt::Uninitialized);
            unit[0] = first;
            if (walk.read(unit.data() + 1, unit.size() - 1) != unit.size() - 1) {
                return false;
            }
            read = unit.size();
            const auto declared = HevcConfiguration::sequenceParameterSet(unit);
            if (!declared) {
                return false;
            }
            picture = HevcConfiguration::larger(picture, *declared);
        }
        if (!walk.skip(length - quint64(read))) {
            return false;
        }
    }
    return true;
}

}  // namespace sorvela::HeifItemData
