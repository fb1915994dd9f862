#pragma once

#include <QByteArrayView>
#include <QSize>

#include <optional>

namespace sorvela::HevcConfiguration {

// What an HEVC decoder configuration (the payload of an "hvcC" box) says of the picture
// the decoder builds from its stream.
struct CodedPicture {
    // The size its sequence parameter sets declare: the size the decoder allocates,
    // padding included, which may be larger than the image the file says it holds. The
    // largest when there are several; sides past what an int holds come back as the
    // largest int. None when it holds no readable sequence parameter set.
    std::optional<QSize> size;
    // The chroma format (0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4) and the depth of the
    // deepest samples in bits: the most that its own fields and its sequence parameter
    // sets declare, as the decoder follows the latter.
    int chromaFormat = 0;
    int bitDepth = 8;
};

// None when the configuration is too short to hold its own fields. Every sequence
// parameter set in it counts, in whichever array it sits: a decoder is handed every unit
// of every array and goes by each unit's own header, not by the array's label.
std::optional<CodedPicture> read(QByteArrayView configuration);

// Whether the NAL unit `unit` (its two-byte header first) is a sequence parameter set.
bool isSequenceParameterSet(QByteArrayView unit);

// What the sequence parameter set `unit` (its two-byte header first) declares; none when
// not even its size can be read.
std::optional<CodedPicture> sequenceParameterSet(QByteArrayView unit);

// The larger of two declared pictures, each part for itself: the larger size, the richer
// chroma format and the deeper samples.
CodedPicture larger(const CodedPicture& a, const CodedPicture& b);

}  // namespace sorvela::HevcConfiguration
