#include "platform/VideoRotation.h"

#include "platform/imagesource/IsoBox.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <optional>

namespace sorvela {

namespace {

// The metadata of a camera video is a few hundred kilobytes; more is not a video's.
constexpr qint64 largestMovieBox = 64LL << 20;

struct Box {
    QByteArray type;
    qint64 contentStart;  // offset of the content within the searched range
    qint64 contentSize;
};

// The child boxes of `data` from `begin` to `end`, in order; stops at the first malformed one.
QList<Box> boxesIn(const QByteArray& data, qint64 begin, qint64 end) {
    QList<Box> boxes;
    end = std::min<qint64>(end, data.size());
    qint64 at = begin;
    while (at >= 0 && at < end) {
        const auto header = IsoBox::readHeader(QByteArrayView(data).sliced(at, end - at));
        const auto size = header ? IsoBox::sizeWithin(*header, end - at, true) : std::nullopt;
        if (!size) {
            break;
        }
        boxes.append(Box{header->type, at + header->headerSize, *size - header->headerSize});
        at += *size;
    }
    return boxes;
}

std::optional<Box> child(const QByteArray& data, const Box& parent, const char* type) {
    for (const Box& box :
         boxesIn(data, parent.contentStart, parent.contentStart + parent.contentSize)) {
        if (box.type == type) {
            return box;
        }
    }
    return std::nullopt;
}

// The "moov" box of the file, read whole; empty when there is none.
QByteArray movieBox(QFile& file) {
    qint64 at = 0;
    const qint64 fileSize = file.size();
    while (fileSize - at >= 8 && file.seek(at)) {
        const auto header = IsoBox::readHeader(file.read(16));
        const auto size = header ? IsoBox::sizeWithin(*header, fileSize - at, true) : std::nullopt;
        if (!size) {
            break;
        }
        if (header->type == "moov") {
            if (*size > largestMovieBox || !file.seek(at)) {
                break;
            }
            return file.read(*size);
        }
        at += *size;
    }
    return {};
}

// The clockwise turn of a track header's display matrix; none for a track without a
// picture (sound) or a header too short.
std::optional<int> trackRotation(const QByteArray& data, const Box& header) {
    const int version = header.contentSize > 0 ? uchar(data[header.contentStart]) : 0;
    // version and flags, the times, track id, reserved and duration, then reserved,
    // layer, group, volume and reserved before the nine matrix entries and the size.
    const qint64 matrix = header.contentStart + 4 + (version == 1 ? 32 : 20) + 16;
    if (matrix + 36 + 8 > header.contentStart + header.contentSize) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData() + matrix);
    const auto entry = [&](int index) {
        return double(qFromBigEndian<qint32>(bytes + 4 * index)) / 65536.0;
    };
    const quint32 width = qFromBigEndian<quint32>(bytes + 36);
    if (width == 0) {
        return std::nullopt;
    }
    const double degrees = std::atan2(entry(1), entry(0)) * 180.0 / M_PI;
    const int quarter = int(std::lround(degrees / 90.0));
    return ((quarter % 4) + 4) % 4 * 90;
}

}  // namespace

int videoRotation(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray movie = movieBox(file);
    if (movie.isEmpty()) {
        return 0;
    }
    const QList<Box> top = boxesIn(movie, 0, movie.size());
    if (top.isEmpty()) {
        return 0;
    }
    for (const Box& track : boxesIn(movie, top.front().contentStart,
                                    top.front().contentStart + top.front().contentSize)) {
        if (track.type != "trak") {
            continue;
        }
        if (const auto header = child(movie, track, "tkhd")) {
            if (const auto rotation = trackRotation(movie, *header)) {
                return *rotation;
            }
        }
    }
    return 0;
}

}  // namespace sorvela
