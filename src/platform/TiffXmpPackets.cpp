#include "platform/TiffXmpPackets.h"

#include "platform/TiffFormat.h"

#include <algorithm>

namespace sorvela::TiffXmpPackets {
namespace {

constexpr quint16 xmpTag = 700;
constexpr int entrySize = 12;
// Bytes of a packet read at a time to count its markup.
constexpr qint64 chunkSize = 64 * 1024;

// Whether the `length` bytes at `offset` hold more markup characters than the largest
// packet handed over may; also when they cannot all be read.
bool holdsTooManyProperties(const FileReader& file, qint64 offset, qint64 length) {
    qint64 markup = 0;
    for (qint64 done = 0; done < length; done += chunkSize) {
        const std::optional<QByteArray> chunk =
            file.read(offset + done, std::min(chunkSize, length - done));
        if (!chunk) {
            return true;
        }
        markup += chunk->count('<') + chunk->count('=');
        if (markup > largestPropertyCount) {
            return true;
        }
    }
    return false;
}

}  // namespace

QList<qint64> oversizedCountFields(const FileReader& file) {
    uchar header[8];
    if (!file.readInto(0, header, sizeof header)) {
        return {};
    }
    const std::optional<TiffFormat::Header> tiff = TiffFormat::Header::read(header);
    if (!tiff) {
        return {};
    }
    const auto u16 = [&](const uchar* at) { return tiff->u16(at); };
    const auto u32 = [&](const uchar* at) { return tiff->u32(at); };
    const qint64 directoryAt = tiff->firstDirectory;
    uchar countBytes[2];
    if (!file.readInto(directoryAt, countBytes, 2)) {
        return {};
    }
    const std::optional<QByteArray> entries =
        file.read(directoryAt + 2, qint64(u16(countBytes)) * entrySize);
    if (!entries) {
        return {};
    }
    QList<qint64> oversized;
    for (qsizetype at = 0; at < entries->size(); at += entrySize) {
        const auto* entry = reinterpret_cast<const uchar*>(entries->constData() + at);
        if (u16(entry) != xmpTag) {
            continue;
        }
        const qint64 length = qint64(u32(entry + 4)) * TiffFormat::typeSize(u16(entry + 2));
        const qint64 valueAt = u32(entry + 8);
        // A packet of 4 bytes or less lies in the entry itself; one running past the end
        // of the file is not parsed at all.
        if (length <= 4 || valueAt > file.size() || length > file.size() - valueAt) {
            continue;
        }
        if (holdsTooManyProperties(file, valueAt, length)) {
            oversized.append(directoryAt + 2 + at + 4);
        }
    }
    return oversized;
}

}  // namespace sorvela::TiffXmpPackets
