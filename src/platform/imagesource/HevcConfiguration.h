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

// None when the configuration is too short to hold its own fields.
std::optional<CodedPicture> read(QByteArrayView configuration);

}  // namespace sorvela::HevcConfiguration
