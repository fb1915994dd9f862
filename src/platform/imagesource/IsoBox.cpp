/*
 * Reads an ISO box header from its first bytes and checks its declared size against the bytes left
 * in its parent, comparing before anything is added to an offset.
 */
#include "platform/imagesource/IsoBox.h"

#include <QtEndian>

namespace sorvela::IsoBox {

std::optional<Header> readHeader(QByteArrayView bytes) {
    if (bytes.size() < 8) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    Header header;
    header.type = bytes.sliced(4, 4).toByteArray();
    const quint32 size = qFromBigEndian<quint32>(data);
    // A 32-bit size of 1 means a 64-bit size follows the type, making the header 16 bytes.
    if (size == 1) {
        if (bytes.size() < 16) {
            return std::nullopt;
        }
        header.headerSize = 16;
        header.declaredSize = qFromBigEndian<quint64>(data + 8);
    } else if (size != 0) {
        header.declaredSize = size;
    }
    return header;
}

std::optional<qint64> sizeWithin(const Header& header, qint64 space, bool openEnded) {
    if (space < header.headerSize) {
        return std::nullopt;
    }
    if (!header.declaredSize) {
        return openEnded ? std::optional(space) : std::nullopt;
    }
    const quint64 size = *header.declaredSize;
    // For example, a declared size of 4 with an 8-byte header, or 100 with 50 bytes left, gives
    // none.
    if (size < quint64(header.headerSize) || size > quint64(space)) {
        return std::nullopt;
    }
    return qint64(size);
}

}  // namespace sorvela::IsoBox
