#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace sorvela::IsoBox {

// The header of one box of an ISO base media file (CR3, HEIF, MP4, QuickTime): a 32-bit
// size and a type, then a 64-bit size when the first one says 1.
struct Header {
    QByteArray type;
    qint64 headerSize = 8;  // 16 with a 64-bit size
    // The whole box, header included, as declared; none when the 32-bit size is 0, which
    // stands for "up to the end of the parent" (a 64-bit size of 0 stands for nothing).
    std::optional<quint64> declaredSize;
};

// The header at the start of `bytes`; none when `bytes` is shorter than that header.
std::optional<Header> readHeader(QByteArrayView bytes);

// The size of the box of `header` at a place with `space` bytes left in its parent: its
// declared size, or the whole space for a box that runs to the end where `openEnded`
// allows that. None when the box is smaller than its header or larger than the space.
// Sizes come from the file and may be anything up to 2^64 - 1: they are compared with
// the bytes left, never added to an offset before that.
std::optional<qint64> sizeWithin(const Header& header, qint64 space, bool openEnded);

}  // namespace sorvela::IsoBox
