// Our reader of where a HEIF file keeps the coded data of its large images, and of what
// decoding each of its images costs.
#include "FuzzSupport.h"
#include "platform/imagesource/HeifItemLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QString path = fuzz::writeScratch("photo.heic", fuzz::bytes(data, size));
    const auto file = FileReader::open(path);
    if (!file) {
        return 0;
    }
    BlockReader reader(*file);
    if (const auto layout = HeifItemLayout::read(reader)) {
        qint64 previousEnd = -1;
        for (const auto& [begin, end] : layout->largeImageData) {
            // Sorted, apart, and within the file.
            fuzz::require(begin > previousEnd && begin < end && end <= qint64(size));
            previousEnd = end;
        }
        // Costs saturate rather than wrap, however large the canvases declared.
        for (const qint64 pixels : layout->decodedPixels) {
            fuzz::require(pixels >= 0);
        }
        for (const qint64 pixels : layout->heldPixels) {
            fuzz::require(pixels >= 0);
        }
        for (const qint64 pixels : layout->largestCodedPicture) {
            fuzz::require(pixels >= 0);
        }
        // What weighs a picture's decode stays within what a decoder can be asked for.
        for (const auto& picture : layout->hevcPictures) {
            fuzz::require(picture.chromaFormat >= 0 && picture.chromaFormat <= 3 &&
                          picture.bitDepth >= 8 && picture.bitDepth <= 16);
            fuzz::require(!picture.size ||
                          (picture.size->width() >= 0 && picture.size->height() >= 0));
        }
        // The bytes handed over in place of the file's: sorted, apart, and within it.
        qint64 previousByte = -1;
        for (const auto& [at, byte] : layout->eightBitDepths) {
            fuzz::require(at > previousByte && at < qint64(size));
            previousByte = at;
        }
    }
    return 0;
}
