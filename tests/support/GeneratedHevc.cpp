#include "support/GeneratedHevc.h"

#include <algorithm>
#include <cstdlib>

namespace sorvela::test {

void BitWriter::bit(int value) {
    if (count_ % 8 == 0) {
        bytes_.append('\0');
    }
    if (value) {
        bytes_.back() = char(uchar(bytes_.back()) | (0x80 >> (count_ % 8)));
    }
    ++count_;
}

void BitWriter::bits(quint32 value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bit(int((value >> i) & 1));
    }
}

void BitWriter::exponentialGolomb(quint32 value) {
    const quint64 coded = quint64(value) + 1;
    int length = 0;
    while ((coded >> length) > 1) {
        ++length;
    }
    for (int i = 0; i < length; ++i) {
        bit(0);
    }
    for (int i = length; i >= 0; --i) {
        bit(int((coded >> i) & 1));
    }
}

void BitWriter::signedExponentialGolomb(int value) {
    exponentialGolomb(value > 0 ? quint32(2 * value - 1) : quint32(-2 * value));
}

void BitWriter::trailingBits() {
    bit(1);
    while (count_ % 8 != 0) {
        bit(0);
    }
}

QByteArray escapedUnit(const QByteArray& header, const QByteArray& payload) {
    QByteArray escaped = header;
    int zeros = 0;
    for (const char byte : payload) {
        if (zeros >= 2 && uchar(byte) <= 3) {
            escaped.append('\3');
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        escaped.append(byte);
    }
    return escaped;
}

HandCodedReferences HandCodedReferences::predicted(int shift, QList<int> flags) {
    HandCodedReferences set;
    set.shift = shift;
    set.flags = std::move(flags);
    return set;
}

namespace {

constexpr int videoParameterSetType = 32;
constexpr int sequenceParameterSetType = 33;
constexpr int pictureParameterSetType = 34;
// The format range extensions profile, which allows every chroma format and depth.
constexpr int rangeExtensionsProfile = 4;
constexpr int levelSixPointOne = 183;
constexpr int pictureOrderBits = 8;

QByteArray unitHeader(int type) {
    return QByteArray(1, char(type << 1)) + char(1);
}

void profileTierAndLevel(BitWriter& writer) {
    writer.bits(0, 2);  // profile space
    writer.bit(0);      // main tier
    writer.bits(rangeExtensionsProfile, 5);
    writer.bits(quint32(1) << (31 - rangeExtensionsProfile), 32);
    writer.bits(0b1001, 4);  // progressive frames
    writer.bits(0, 32);      // constraint flags
    writer.bits(0, 12);
    writer.bits(levelSixPointOne, 8);
}

// The decoded picture buffer's size, the reorder depth and the latency of one sub-layer.
void ordering(BitWriter& writer, int bufferedPictures, int reorderDepth) {
    writer.bit(1);  // given for each sub-layer, of which there is one
    writer.exponentialGolomb(quint32(bufferedPictures - 1));
    writer.exponentialGolomb(quint32(reorderDepth));
    writer.exponentialGolomb(0);
}

// Reference set `index` of a sequence parameter set, or a slice's own after the stream's
// `index` sets.
void referenceSet(BitWriter& writer, const HandCodedReferences& set, int index, bool ofASlice) {
    if (index > 0) {
        writer.bit(set.shift != 0 ? 1 : 0);
    }
    if (set.shift != 0) {
        if (ofASlice) {
            writer.exponentialGolomb(0);  // from the last
        }
        writer.bit(set.shift < 0 ? 1 : 0);
        writer.exponentialGolomb(quint32(std::abs(set.shift) - 1));
        for (const int flag : set.flags) {
            writer.bit(flag == 2 ? 1 : 0);
            if (flag != 2) {
                writer.bit(flag);
            }
        }
        return;
    }
    writer.exponentialGolomb(quint32(set.before.size()));
    writer.exponentialGolomb(0);  // none after
    for (const bool used : set.before) {
        writer.exponentialGolomb(0);  // one picture before the last
        writer.bit(used ? 1 : 0);
    }
}

// Scaling lists of their own for every block size, each a flat 16.
void scalingLists(BitWriter& writer) {
    for (int size = 0; size < 4; ++size) {
        for (int matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
            writer.bit(1);  // coefficients of its own
            // Each coefficient a change from the last, which starts at 8 or at the DC one.
            if (size > 1) {
                writer.signedExponentialGolomb(8);  // a DC coefficient of 8 + 8
            }
            const int coefficients = std::min(64, 1 << (4 + 2 * size));
            writer.signedExponentialGolomb(size > 1 ? 0 : 8);
            for (int i = 1; i < coefficients; ++i) {
                writer.signedExponentialGolomb(0);
            }
        }
    }
}

QByteArray videoParameterSet(const HandCodedStream& stream, int bufferedPictures) {
    BitWriter writer;
    writer.bits(0, 4);  // its id
    writer.bits(0b11, 2);
    writer.bits(0, 6);  // one layer
    writer.bits(0, 3);  // one sub-layer
    writer.bit(1);
    writer.bits(0xFFFF, 16);
    profileTierAndLevel(writer);
    ordering(writer, bufferedPictures, stream.reorderDepth);
    writer.bits(0, 6);  // the highest layer id
    writer.exponentialGolomb(quint32(stream.layerSets - 1));
    for (int set = 1; set < stream.layerSets; ++set) {
        writer.bit(1);  // holding the one layer
    }
    writer.bit(0);  // no timing
    writer.bit(0);  // no extension
    writer.trailingBits();
    return escapedUnit(unitHeader(videoParameterSetType), writer.bytes());
}

QByteArray sequenceParameterSet(const HandCodedStream& stream, int bufferedPictures) {
    BitWriter writer;
    writer.bits(0, 4);  // the video parameter set's id
    writer.bits(0, 3);  // one sub-layer
    writer.bit(1);
    profileTierAndLevel(writer);
    writer.exponentialGolomb(0);  // its id
    writer.exponentialGolomb(quint32(stream.chromaFormat));
    if (stream.chromaFormat == 3) {
        writer.bit(0);  // the colour planes coded together
    }
    writer.exponentialGolomb(quint32(stream.size.width()));
    writer.exponentialGolomb(quint32(stream.size.height()));
    writer.bit(0);  // no conformance window
    writer.exponentialGolomb(quint32(stream.bits - 8));
    writer.exponentialGolomb(quint32(stream.bits - 8));
    writer.exponentialGolomb(pictureOrderBits - 4);
    ordering(writer, bufferedPictures, stream.reorderDepth);
    // Coding blocks of 8 to 64 pixels, transform blocks of 4 to 32, one level deep each.
    for (const quint32 value : {0, 3, 0, 3, 0, 0}) {
        writer.exponentialGolomb(value);
    }
    writer.bit(stream.scalingListsAndPcm ? 1 : 0);
    if (stream.scalingListsAndPcm) {
        writer.bit(1);  // in this set
        scalingLists(writer);
    }
    writer.bit(0);  // no asymmetric partitions
    writer.bit(0);  // no sample adaptive offset
    writer.bit(stream.scalingListsAndPcm ? 1 : 0);
    if (stream.scalingListsAndPcm) {
        writer.bits(7, 4);  // PCM samples of 8 bits
        writer.bits(7, 4);
        writer.exponentialGolomb(0);  // in blocks of 8 to 16 pixels
        writer.exponentialGolomb(1);
        writer.bit(0);  // filtered
    }
    writer.exponentialGolomb(quint32(stream.referenceSets.size()));
    for (int index = 0; index < stream.referenceSets.size(); ++index) {
        referenceSet(writer, stream.referenceSets[index], index, false);
    }
    writer.bit(stream.longTermPictures ? 1 : 0);
    if (stream.longTermPictures) {
        writer.exponentialGolomb(0);  // none listed here
    }
    writer.bit(0);  // no temporal motion vectors
    writer.bit(0);  // no strong intra smoothing
    writer.bit(0);  // no usability information
    writer.bit(0);  // no extensions
    writer.trailingBits();
    return escapedUnit(unitHeader(sequenceParameterSetType), writer.bytes());
}

QByteArray pictureParameterSet(bool outputFlags) {
    BitWriter writer;
    writer.exponentialGolomb(0);  // its id
    writer.exponentialGolomb(0);  // the sequence parameter set's id
    writer.bit(0);                // no dependent slices
    writer.bit(outputFlags ? 1 : 0);
    writer.bits(0, 3);  // no extra slice header bits
    writer.bit(0);
    writer.bit(0);
    writer.exponentialGolomb(0);
    writer.exponentialGolomb(0);
    writer.signedExponentialGolomb(0);  // quantiser 26
    // No constrained intra prediction, transform skipping nor quantiser changes.
    writer.bits(0, 3);
    writer.signedExponentialGolomb(0);
    writer.signedExponentialGolomb(0);
    // No chroma offsets in slices, weighted prediction, bypass, tiles, wavefronts, filtering
    // across slices, deblocking control, scaling lists nor list modification.
    writer.bits(0, 10);
    writer.exponentialGolomb(0);
    writer.bit(0);  // no slice header extension
    writer.bit(0);  // no extensions
    writer.trailingBits();
    return escapedUnit(unitHeader(pictureParameterSetType), writer.bytes());
}

// A slice segment of `picture`, intra-coded: its first, or a later one from `address`.
QByteArray slice(const HandCodedStream& stream, const HandCodedPicture& picture, bool outputFlags,
                 int address = 0) {
    constexpr int intraSlice = 2;
    constexpr int treeBlock = 64;
    const bool randomAccess = picture.unitType >= 16 && picture.unitType <= 23;
    const bool idr = picture.unitType == 19 || picture.unitType == 20;
    BitWriter writer;
    writer.bit(address == 0 ? 1 : 0);  // the picture's first slice segment
    if (randomAccess) {
        writer.bit(0);
    }
    writer.exponentialGolomb(0);  // the picture parameter set's id
    if (address > 0) {
        const int blocks = ((stream.size.width() + treeBlock - 1) / treeBlock) *
                           ((stream.size.height() + treeBlock - 1) / treeBlock);
        int bits = 0;
        while ((1 << bits) < blocks) {
            ++bits;
        }
        writer.bits(quint32(address), bits);
    }
    writer.exponentialGolomb(intraSlice);
    if (outputFlags) {
        writer.bit(picture.output ? 1 : 0);
    }
    if (!idr) {
        writer.bits(quint32(picture.order), pictureOrderBits);
        const qsizetype sets = stream.referenceSets.size();
        writer.bit(picture.streamReferences >= 0 ? 1 : 0);
        if (picture.streamReferences >= 0) {
            int bits = 0;
            while ((qsizetype(1) << bits) < sets) {
                ++bits;
            }
            writer.bits(quint32(picture.streamReferences), bits);
        } else {
            referenceSet(writer, picture.references, int(sets), true);
        }
        if (stream.longTermPictures) {
            writer.exponentialGolomb(quint32(picture.longTerm.size()));
            for (qsizetype i = 0; i < picture.longTerm.size(); ++i) {
                writer.bits(quint32(picture.order + 100 + i) % (1 << pictureOrderBits),
                            pictureOrderBits);
                writer.bit(picture.longTerm[i] ? 1 : 0);
                writer.bit(0);  // its order's high bits as this picture's
            }
        }
    }
    writer.signedExponentialGolomb(0);  // no quantiser change
    writer.trailingBits();
    return escapedUnit(unitHeader(picture.unitType), writer.bytes() + QByteArray(64, '\x5A'));
}

QByteArray decoderConfiguration(const HandCodedStream& stream, const QList<QByteArray>& units) {
    QByteArray fields = QByteArray(1, '\1') + char(rangeExtensionsProfile);
    fields += bigEndian32(quint32(1) << (31 - rangeExtensionsProfile));
    fields += QByteArray::fromHex("900000000000") + char(levelSixPointOne);
    fields += QByteArray::fromHex("f000fc");
    fields += char(0xFC | stream.chromaFormat);
    fields += char(0xF8 | (stream.bits - 8));
    fields += char(0xF8 | (stream.bits - 8));
    fields += QByteArray::fromHex("00000f");  // frame rates; lengths in four bytes
    fields += char(units.size());
    for (const QByteArray& unit : units) {
        fields += char(0x80 | (uchar(unit[0]) >> 1)) + bigEndian16(1) +
                  bigEndian16(quint16(unit.size())) + unit;
    }
    return box("hvcC", fields);
}

// Whether any of `pictures` is marked as not for output, which the picture parameter set
// then says each picture's slices tell.
bool outputFlagsIn(const QList<HandCodedPicture>& pictures) {
    return std::any_of(pictures.begin(), pictures.end(),
                       [](const HandCodedPicture& picture) { return !picture.output; });
}

}  // namespace

QList<QByteArray> handCodedParameterSets(const HandCodedStream& stream,
                                         const QList<HandCodedPicture>& pictures) {
    // Room for every picture a set names (a predicted one, at most as many as it has
    // flags), and the long-term pictures besides.
    const auto named = [](const HandCodedReferences& set) {
        return std::max(set.before.size(), set.flags.size());
    };
    qsizetype largestStreamSet = 0;
    for (const HandCodedReferences& set : stream.referenceSets) {
        largestStreamSet = std::max(largestStreamSet, named(set));
    }
    qsizetype references = largestStreamSet;
    for (const HandCodedPicture& picture : pictures) {
        references = std::max(references, std::max(largestStreamSet, named(picture.references)) +
                                              picture.longTerm.size());
    }
    const int bufferedPictures = int(std::max<qsizetype>(stream.reorderDepth, references)) + 1;
    return {videoParameterSet(stream, bufferedPictures),
            sequenceParameterSet(stream, bufferedPictures),
            pictureParameterSet(outputFlagsIn(pictures))};
}

CodedTile handCodedTile(const HandCodedStream& stream, const QList<HandCodedPicture>& pictures) {
    const QList<QByteArray> parameterSets = handCodedParameterSets(stream, pictures);
    const bool outputFlags = outputFlagsIn(pictures);
    QByteArray data;
    for (const HandCodedPicture& picture : pictures) {
        const QByteArray unit = slice(stream, picture, outputFlags);
        data += bigEndian32(quint32(unit.size())) + unit;
        for (const int address : picture.laterSegments) {
            const QByteArray segment = slice(stream, picture, outputFlags, address);
            data += bigEndian32(quint32(segment.size())) + segment;
        }
    }
    return {decoderConfiguration(stream, parameterSets), data, stream.size.width()};
}

}  // namespace sorvela::test
