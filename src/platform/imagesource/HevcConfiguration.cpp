#include "platform/imagesource/HevcConfiguration.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

namespace sorvela::HevcConfiguration {
namespace {

constexpr int sequenceParameterSetType = 33;
// The configuration's fixed fields, up to its count of parameter set arrays; among them
// the chroma format and the depths less 8, in the low bits of their bytes.
constexpr qsizetype fixedFieldsSize = 22;
constexpr qsizetype chromaFormatAt = 16;
constexpr qsizetype lumaDepthAt = 17;
constexpr qsizetype chromaDepthAt = 18;

// Reads the bits of a parameter set's payload, most significant first. Reads past the
// end give zeros and mark the reader as failed.
class BitReader {
public:
    explicit BitReader(const QByteArray& bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }

    quint64 bits(int count) {
        quint64 value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= bytes_.size() * 8) {
                ok_ = false;
                return 0;
            }
            value = value << 1 | ((uchar(bytes_[at_ / 8]) >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        return value;
    }
    void skip(int count) { bits(count); }

    // An unsigned Exp-Golomb number; more than 31 leading zeros is damage.
    quint64 exponentialGolomb() {
        int zeros = 0;
        while (ok_ && bits(1) == 0) {
            if (++zeros > 31) {
                ok_ = false;
                return 0;
            }
        }
        return ok_ ? (quint64(1) << zeros) - 1 + bits(zeros) : 0;
    }

private:
    const QByteArray& bytes_;
    qint64 at_ = 0;
    bool ok_ = true;
};

// The payload of a parameter set without the bytes that keep start codes out of it.
QByteArray withoutEmulationPrevention(QByteArrayView unit) {
    QByteArray payload;
    payload.reserve(unit.size());
    int zeros = 0;
    for (const char byte : unit) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        payload.append(byte);
    }
    return payload;
}

int clampedSide(quint64 side) {
    return int(std::min<quint64>(side, std::numeric_limits<int>::max()));
}

constexpr int mostBitsPerSample = 16;

qint64 pixelsOf(const CodedPicture& picture) {
    return picture.size ? qint64(picture.size->width()) * picture.size->height() : 0;
}

}  // namespace

std::optional<CodedPicture> sequenceParameterSet(QByteArrayView unit) {
    const QByteArray payload =
        withoutEmulationPrevention(unit.sliced(std::min<qsizetype>(2, unit.size())));
    BitReader reader(payload);
    reader.skip(4);  // video parameter set id
    const int subLayers = int(reader.bits(3));
    reader.skip(1);
    // The profile, tier and level of the whole stream, then of each sub-layer.
    reader.skip(96);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = reader.bits(1);
        levelPresent[i] = reader.bits(1);
    }
    if (subLayers > 0) {
        reader.skip(2 * (8 - subLayers));
    }
    for (int i = 0; i < subLayers; ++i) {
        reader.skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
    }
    reader.exponentialGolomb();  // sequence parameter set id
    const quint64 chromaFormat = reader.exponentialGolomb();
    if (chromaFormat == 3) {
        reader.skip(1);  // separate colour planes
    }
    const quint64 width = reader.exponentialGolomb();
    const quint64 height = reader.exponentialGolomb();
    if (!reader.ok()) {
        return std::nullopt;
    }
    CodedPicture picture;
    picture.size = QSize(clampedSide(width), clampedSide(height));
    picture.chromaFormat = int(std::min<quint64>(chromaFormat, 3));
    if (reader.bits(1)) {  // a conformance window, which crops what is shown, not decoded
        for (int edge = 0; edge < 4; ++edge) {
            reader.exponentialGolomb();
        }
    }
    const quint64 lumaDepth = reader.exponentialGolomb() + 8;
    const quint64 chromaDepth = reader.exponentialGolomb() + 8;
    if (reader.ok()) {
        picture.bitDepth =
            int(std::min<quint64>(std::max(lumaDepth, chromaDepth), mostBitsPerSample));
    }
    return picture;
}

bool isSequenceParameterSet(QByteArrayView unit) {
    return !unit.isEmpty() && (uchar(unit[0]) >> 1 & 0x3F) == sequenceParameterSetType;
}

CodedPicture larger(const CodedPicture& a, const CodedPicture& b) {
    CodedPicture larger = pixelsOf(a) >= pixelsOf(b) ? a : b;
    larger.chromaFormat = std::max(a.chromaFormat, b.chromaFormat);
    larger.bitDepth = std::max(a.bitDepth, b.bitDepth);
    return larger;
}

std::optional<CodedPicture> read(QByteArrayView configuration) {
    qsizetype at = fixedFieldsSize;
    if (at >= configuration.size()) {
        return std::nullopt;
    }
    CodedPicture picture;
    picture.chromaFormat = uchar(configuration[chromaFormatAt]) & 3;
    picture.bitDepth = 8 + std::max(uchar(configuration[lumaDepthAt]) & 7,
                                    uchar(configuration[chromaDepthAt]) & 7);
    const int arrays = uchar(configuration[at++]);
    for (int a = 0; a < arrays && at + 3 <= configuration.size(); ++a) {
        const int units = uchar(configuration[at + 1]) << 8 | uchar(configuration[at + 2]);
        at += 3;
        for (int u = 0; u < units && at + 2 <= configuration.size(); ++u) {
            const qsizetype length = uchar(configuration[at]) << 8 | uchar(configuration[at + 1]);
            at += 2;
            if (length > configuration.size() - at) {
                return picture;
            }
            const QByteArrayView unit = configuration.sliced(at, length);
            if (isSequenceParameterSet(unit)) {
                if (const auto declared = sequenceParameterSet(unit)) {
                    picture = larger(picture, *declared);
                }
            }
            at += length;
        }
    }
    return picture;
}

}  // namespace sorvela::HevcConfiguration
