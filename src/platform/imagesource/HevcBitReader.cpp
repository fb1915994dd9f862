/*
 * Implements the bit reader: the constructor drops the unit's header and strips
 * emulation-prevention bytes once into its own copy, `bits` reads that copy most significant bit
 * first, and the Exp-Golomb reads are built on `bits`. Every read shares `ok_`, so one failure
 * makes all later reads give zeros.
 */
#include "platform/imagesource/HevcBitReader.h"

#include <algorithm>

namespace sorvela {
namespace {

constexpr qsizetype unitHeaderBytes = 2;

QByteArray withoutEmulationPrevention(QByteArrayView payload) {
    QByteArray bytes;
    bytes.reserve(payload.size());
    int zeros = 0;
    for (const char byte : payload) {
        // After two zero bytes a 3 is dropped and the count restarts, so 00 00 03 01 comes out as
        // 00 00 01.
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        bytes.append(byte);
    }
    return bytes;
}

}  // namespace

int hevcUnitType(QByteArrayView unit) {
    return unit.isEmpty() ? -1 : uchar(unit[0]) >> 1 & 0x3F;
}

// A unit shorter than its two-byte header leaves an empty payload, so the first read fails.
HevcBitReader::HevcBitReader(QByteArrayView unit)
    : payload_(withoutEmulationPrevention(
          unit.sliced(std::min<qsizetype>(unitHeaderBytes, unit.size())))) {}

quint64 HevcBitReader::bits(int count) {
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        if (at_ >= payload_.size() * 8) {
            ok_ = false;
            return 0;
        }
        value = value << 1 | ((uchar(payload_[at_ / 8]) >> (7 - at_ % 8)) & 1);
        ++at_;
    }
    return value;
}

quint64 HevcBitReader::exponentialGolomb() {
    int zeros = 0;
    while (ok_ && bits(1) == 0) {
        if (++zeros > 31) {
            ok_ = false;
            return 0;
        }
    }
    // For bits 0 0 1 1 0: two zeros, then (1 << 2) − 1 + 2 = 5.
    return ok_ ? (quint64(1) << zeros) - 1 + bits(zeros) : 0;
}

quint64 HevcBitReader::exponentialGolomb(quint64 largest) {
    const quint64 value = exponentialGolomb();
    if (value > largest) {
        ok_ = false;
        return 0;
    }
    return value;
}

qint64 HevcBitReader::signedExponentialGolomb() {
    const quint64 coded = exponentialGolomb();
    // Codes 0, 1, 2, 3, 4 map to 0, 1, −1, 2, −2.
    return coded % 2 == 1 ? qint64(coded / 2 + 1) : -qint64(coded / 2);
}

}  // namespace sorvela
