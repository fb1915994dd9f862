#include "support/ParameterSets.h"

#include "support/GeneratedHevc.h"

#include <QList>

#include <functional>

namespace sorvela::test {
namespace {

// Reads the bits of a parameter set's payload, most significant first.
class BitReader {
public:
    explicit BitReader(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 position() const { return at_; }
    int bit() {
        const int value =
            at_ < bytes_.size() * 8 ? (uchar(bytes_[at_ / 8]) >> (7 - at_ % 8)) & 1 : 0;
        ++at_;
        return value;
    }
    quint32 bits(int count) {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 1 | quint32(bit());
        }
        return value;
    }
    quint32 exponentialGolomb() {
        int zeros = 0;
        while (bit() == 0 && zeros < 32) {
            ++zeros;
        }
        return (quint32(1) << zeros) - 1 + bits(zeros);
    }

private:
    const QByteArray& bytes_;
    qint64 at_ = 0;
};

// Walks a payload up to the fields to rewrite; false when it cannot tell where they are.
using FieldFinder = std::function<bool(BitReader& reader)>;

// `unit` with the exponential-Golomb fields that `findFields` reaches replaced by
// `values`, one each; empty when they cannot be found.
QByteArray withFields(const QByteArray& unit, int headerBytes, const FieldFinder& findFields,
                      const QList<quint32>& values) {
    // Without the bytes that keep start codes out of the payload.
    QByteArray payload;
    int zeros = 0;
    for (const char byte : unit.mid(headerBytes)) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        payload.append(byte);
    }
    BitReader reader(payload);
    if (!findFields(reader)) {
        return {};
    }
    const qint64 fieldsAt = reader.position();
    for (qsizetype i = 0; i < values.size(); ++i) {
        reader.exponentialGolomb();
    }
    const qint64 restAt = reader.position();
    // The payload ends in a one bit and zeros up to the byte's end.
    qint64 end = payload.size() * 8 - 1;
    while (end > restAt && ((uchar(payload[end / 8]) >> (7 - end % 8)) & 1) == 0) {
        --end;
    }
    BitWriter writer;
    BitReader copy(payload);
    for (qint64 i = 0; i < fieldsAt; ++i) {
        writer.bit(copy.bit());
    }
    for (const quint32 value : values) {
        writer.exponentialGolomb(value);
    }
    for (qint64 i = restAt; i < end; ++i) {
        writer.bit((uchar(payload[i / 8]) >> (7 - i % 8)) & 1);
    }
    writer.bit(1);
    return escapedUnit(unit.left(headerBytes), writer.bytes());
}

bool isSequenceParameterSet(const QByteArray& unit, VideoCoding coding) {
    if (unit.isEmpty()) {
        return false;
    }
    return coding == VideoCoding::h264 ? (uchar(unit[0]) & 0x1F) == 7
                                       : ((uchar(unit[0]) >> 1) & 0x3F) == 33;
}

// Walks an HEVC sequence parameter set's payload up to its picture size.
bool toHevcPictureSize(BitReader& reader) {
    reader.bits(4);
    const int subLayers = int(reader.bits(3));
    reader.bits(1 + 96);
    int skipped = subLayers > 0 ? 2 * (8 - subLayers) : 0;
    for (int i = 0; i < subLayers; ++i) {
        const bool profilePresent = reader.bit();
        const bool levelPresent = reader.bit();
        skipped += (profilePresent ? 88 : 0) + (levelPresent ? 8 : 0);
    }
    for (int i = 0; i < skipped; ++i) {
        reader.bit();
    }
    reader.exponentialGolomb();
    if (reader.exponentialGolomb() == 3) {
        reader.bit();
    }
    return true;
}

}  // namespace

QByteArray hevcSequenceParameterSetDeclaring(const QByteArray& unit, QSize size) {
    return withFields(unit, 2, toHevcPictureSize, {quint32(size.width()), quint32(size.height())});
}

QByteArray hevcSequenceParameterSetReordering(const QByteArray& unit, int pictures) {
    const auto toOrdering = [](BitReader& reader) {
        toHevcPictureSize(reader);
        reader.exponentialGolomb();
        reader.exponentialGolomb();
        if (reader.bit()) {  // a conformance window
            for (int i = 0; i < 4; ++i) {
                reader.exponentialGolomb();
            }
        }
        reader.exponentialGolomb();  // the depths
        reader.exponentialGolomb();
        reader.exponentialGolomb();  // the picture order count's length
        reader.bit();                // one ordering for every sub-layer: streams of one have one
        return true;
    };
    // Pictures held, pictures reordered, and no bound on their latency.
    return withFields(unit, 2, toOrdering, {quint32(pictures), quint32(pictures), 0});
}

QByteArray h264SequenceParameterSetDeclaring(const QByteArray& unit, QSize size) {
    const auto findSize = [](BitReader& reader) {
        const quint32 profile = reader.bits(8);
        reader.bits(16);
        reader.exponentialGolomb();
        static const QList<quint32> highProfiles = {100, 110, 122, 244, 44,  83, 86,
                                                    118, 128, 138, 139, 134, 135};
        if (highProfiles.contains(profile)) {
            if (reader.exponentialGolomb() == 3) {
                reader.bit();
            }
            reader.exponentialGolomb();
            reader.exponentialGolomb();
            reader.bit();
            if (reader.bit()) {
                return false;  // scaling lists
            }
        }
        reader.exponentialGolomb();
        const quint32 pictureOrder = reader.exponentialGolomb();
        if (pictureOrder == 0) {
            reader.exponentialGolomb();
        } else if (pictureOrder == 1) {
            return false;
        }
        reader.exponentialGolomb();
        reader.bit();
        return true;
    };
    return withFields(unit, 1, findSize,
                      {quint32(size.width() / 16 - 1), quint32(size.height() / 16 - 1)});
}

QByteArray annexBRewriting(const QByteArray& stream, VideoCoding coding,
                           const std::function<QByteArray(const QByteArray&)>& rewrite) {
    // Where each unit starts, after its start code.
    QList<qsizetype> starts;
    for (qsizetype at = stream.indexOf(QByteArray("\0\0\1", 3)); at >= 0;
         at = stream.indexOf(QByteArray("\0\0\1", 3), at + 3)) {
        starts.append(at + 3);
    }
    if (starts.isEmpty()) {
        return stream;
    }
    QByteArray rewritten = stream.left(starts.front());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        qsizetype end = i + 1 < starts.size() ? starts[i + 1] - 3 : stream.size();
        // A four-byte start code's first zero belongs to no unit.
        const bool longStartCode = i + 1 < starts.size() && end > starts[i] && stream[end - 1] == 0;
        if (longStartCode) {
            --end;
        }
        QByteArray unit = stream.mid(starts[i], end - starts[i]);
        if (isSequenceParameterSet(unit, coding)) {
            unit = rewrite(unit);
        }
        rewritten += unit;
        if (i + 1 < starts.size()) {
            rewritten += longStartCode ? QByteArray("\0\0\0\1", 4) : QByteArray("\0\0\1", 3);
        }
    }
    return rewritten;
}

QByteArray annexBDeclaring(const QByteArray& stream, VideoCoding coding, QSize size) {
    return annexBRewriting(stream, coding, [&](const QByteArray& unit) {
        return coding == VideoCoding::h264 ? h264SequenceParameterSetDeclaring(unit, size)
                                           : hevcSequenceParameterSetDeclaring(unit, size);
    });
}

}  // namespace sorvela::test
