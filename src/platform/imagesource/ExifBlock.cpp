/*
 * Reads a TIFF-structured Exif block: the first directory gives image width and height (each kept
 * only within 1 to 1,000,000) and an orientation code from 1 to 8, and the directory after it
 * gives the embedded thumbnail JPEG. The thumbnail is sliced from the block itself, and callers
 * can ask whether it looks like a real small JPEG.
 */
#include "platform/imagesource/ExifBlock.h"

#include "platform/imagesource/JpegDecoding.h"
#include "platform/imagesource/TiffReader.h"

#include <algorithm>
#include <cstdint>

namespace sorvela {
namespace {

constexpr uint16_t orientationTag = 0x0112;
constexpr uint16_t thumbnailOffsetTag = 0x0201;
constexpr uint16_t thumbnailLengthTag = 0x0202;

}  // namespace

ExifBlock ExifBlock::parse(QByteArrayView tiff) {
    ExifBlock block;
    const TiffReader reader(tiff);
    if (!reader.valid()) {
        return block;
    }
    const uint32_t ifd0 = reader.u32(4);
    const uint32_t ifd1 = reader.forEachEntry(ifd0, [&](uint16_t tag, qsizetype entry) {
        if (tag == 0x0100 || tag == 0x0101) {
            const auto value = reader.integerValue(entry);
            if (value && *value > 0 && *value <= 1'000'000) {
                (tag == 0x0100 ? block.width : block.height) = int(*value);
            }
        }
        if (tag == orientationTag) {
            const auto value = reader.integerValue(entry);
            if (value && *value >= 1 && *value <= 8) {
                block.orientation = int(*value);
            }
        }
    });
    // The value forEachEntry returns is taken as the next directory's offset; zero ends the chain,
    // and one equal to ifd0 would reread the same directory.
    if (ifd1 == 0 || ifd1 == ifd0) {
        return block;
    }
    std::optional<uint32_t> offset;
    std::optional<uint32_t> length;
    reader.forEachEntry(ifd1, [&](uint16_t tag, qsizetype entry) {
        if (tag == thumbnailOffsetTag)
            offset = reader.integerValue(entry);
        if (tag == thumbnailLengthTag)
            length = reader.integerValue(entry);
    });
    // The slice is taken only when both tags were found, the length is nonzero and the whole range
    // lies inside the block.
    if (offset && length && *length > 0 && reader.has(*offset, *length)) {
        block.thumbnailJpeg = tiff.sliced(*offset, *length);
    }
    return block;
}

QByteArrayView ExifBlock::plausibleThumbnailJpeg() const {
    if (thumbnailJpeg.isEmpty()) {
        return {};
    }
    const auto header = JpegDecoding::readHeader(thumbnailJpeg);
    // A header that fails to parse, or a longer side above largestThumbnailSide, gives an empty
    // view.
    if (!header || std::max(header->width, header->height) > largestThumbnailSide) {
        return {};
    }
    return thumbnailJpeg;
}

QByteArrayView ExifBlock::tiffInApp1(QByteArrayView payload) {
    static constexpr char header[] = {'E', 'x', 'i', 'f', 0, 0};
    // The TIFF data starts after the six-byte "Exif" marker and its two zero bytes.
    if (payload.size() < 6 || QByteArrayView(header, 6) != payload.first(6)) {
        return {};
    }
    return payload.sliced(6);
}

}  // namespace sorvela
