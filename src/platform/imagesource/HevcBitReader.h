#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace sorvela {

// The type of the NAL unit `unit`, from its header; -1 when it is empty.
int hevcUnitType(QByteArrayView unit);
constexpr int hevcVideoParameterSetType = 32;
constexpr int hevcSequenceParameterSetType = 33;
constexpr int hevcPictureParameterSetType = 34;

// Reads the payload of an HEVC NAL unit (a parameter set, a slice segment header) bit by
// bit, most significant first, without the bytes that keep start codes out of it. A read
// past its end gives zeros and marks the reader as failed, as does a value past what its
// field allows: a reader that has failed says nothing more of the unit.
class HevcBitReader {
public:
    // `unit` starts with its two-byte header, which is not read.
    explicit HevcBitReader(QByteArrayView unit);

    bool ok() const { return ok_; }

    quint64 bits(int count);
    bool flag() { return bits(1) != 0; }
    void skip(int count) { bits(count); }

    // An unsigned Exp-Golomb number; more than 31 leading zeros is damage.
    quint64 exponentialGolomb();
    // The same where the field allows at most `largest`: past it, the reader fails and
    // gives 0, so that no count read so runs past what its field allows.
    quint64 exponentialGolomb(quint64 largest);
    qint64 signedExponentialGolomb();

private:
    QByteArray payload_;
    qint64 at_ = 0;
    bool ok_ = true;
};

}  // namespace sorvela
