// What our HEVC decoder admits of an image item's coded data before libde265 sees any of
// it: the parameter sets it keeps and the slice segment headers it reads with them. The
// input is read as the decoder is handed an item's NAL units, each after its length in
// four bytes (the last one cut short where the input ends).
#include "FuzzSupport.h"
#include "platform/imagesource/HevcItemStream.h"

#include <QtEndian>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArrayView bytes = fuzz::bytes(data, size);
    HevcItemStream stream;
    qsizetype at = 0;
    while (bytes.size() - at >= 4) {
        const quint32 length = qFromBigEndian<quint32>(bytes.data() + at);
        at += 4;
        const QByteArrayView unit =
            bytes.sliced(at, std::min<qsizetype>(qsizetype(length), bytes.size() - at));
        at += unit.size();
        // The decoder stops at the first unit refused; the units after it are read all the
        // same, for what they make of the parameter sets kept.
        stream.admits(unit);
    }
    return 0;
}
