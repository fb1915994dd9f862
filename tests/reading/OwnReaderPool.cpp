#include "reading/OwnReaderPool.h"

#include <QtEndian>

#include "support/TestSupport.h"

namespace sorvela::test {

ReaderLimits quickLimits() {
    ReaderLimits limits = ReaderLimits::standard();
    limits.wallCeiling = std::chrono::milliseconds(scaled(3000));
    return limits;
}

QByteArray nestedCiffDirectories(int depth) {
    const auto little16 = [](quint16 value) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const auto little32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // A heap is its records' data, then its table (a count and ten-byte entries: tag,
    // size, offset), then where that table starts. The innermost heap is empty; each one
    // out holds the one before as its only record, a directory (tag 0x300A).
    QByteArray heap = little16(0) + little32(0);
    heap.reserve(qsizetype(depth) * 16 + 6);
    for (int level = 0; level < depth; ++level) {
        const quint32 inner = quint32(heap.size());
        heap += little16(1) + little16(0x300A) + little32(inner) + little32(0) + little32(inner);
    }
    const QByteArray header = QByteArray("II") + little32(26) + QByteArray("HEAPCCDR") +
                              little32(0x00010002) + QByteArray(8, '\0');
    return header + heap;
}

}  // namespace sorvela::test
