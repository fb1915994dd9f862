// Our walks of a JPEG's marker segments up to its first scan (for its header, and for
// whether exiv2 may read them), and the cutting of a baseline stream into bands at its
// restart markers.
#include "FuzzSupport.h"
#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/JpegDecoding.h"
#include "platform/imagesource/JpegRestartBands.h"
#include "platform/imagesource/JpegSegments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArrayView bytes = fuzz::bytes(data, size);
    const QString path = fuzz::writeScratch("photo.jpg", bytes);
    if (const auto reader = FileReader::open(path)) {
        if (const auto header = JpegSegments::readHeader(*reader)) {
            fuzz::require(header->width > 0 && header->height > 0);
            fuzz::require(header->exifTiff.size() <= qsizetype(size));
            fuzz::require(header->iccProfile.size() <= qsizetype(size));
        }
        // The walk that tells whether exiv2 may read the file: it ends, within its bounds,
        // whatever the bytes.
        JpegSegments::metadataWithinBounds(*reader);
    }
    // The decoder cuts a stream into bands only once libjpeg has accepted its header;
    // the splitter sees nothing else, so nothing else can make a real finding.
    if (!JpegDecoding::readHeader(bytes)) {
        return 0;
    }
    int previousRow = -1;
    for (const JpegRestartBands::Band& band : JpegRestartBands::split(bytes, 4)) {
        fuzz::require(band.firstPixelRow > previousRow);
        fuzz::require(band.header.startsWith("\xFF\xD8"));
        fuzz::require(band.scan.data() >= bytes.data() &&
                      band.scan.data() + band.scan.size() <= bytes.data() + bytes.size());
        previousRow = band.firstPixelRow;
    }
    return 0;
}
