/*
 * Builds a DNG test file with libtiff: DngFile::write opens the path, writes the raw image as the
 * first directory, then one reduced-size JPEG directory for each preview, in list order. Declaring
 * the sub-IFD count on the raw directory makes libtiff attach the directories written after it as
 * that directory's sub-IFDs, so the previews must come after the raw one and their number must
 * match the count. Any libtiff failure stops the write and returns false.
 */
#include "decoding/GeneratedDng.h"

#include "decoding/GeneratedImages.h"

#include <QFile>

#include <tiffio.h>

#include <memory>
#include <vector>

namespace sorvela::test {
namespace {

// Lets unique_ptr close the TIFF handle, which also finishes the file, on every return from write,
// whether it failed or not.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

constexpr uint16_t photometricLinearRaw = 34892;
constexpr uint16_t photometricYCbCr = 6;

bool writeRaw(TIFF* tiff, const DngFile& file) {
    const QSize size = file.rawSize;
    const int previewCount = int(file.previews.size());
    const uint8_t version[4] = {1, 4, 0, 0};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Zero placeholders, one per preview; libtiff fills in the real offsets as the preview
    // directories are written.
    std::vector<uint64_t> subIfds(size_t(previewCount), 0);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometricLinearRaw);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    // When no orientation is given, the tag is still written, with 1, the upright value.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(file.orientation.value_or(1)));
    TIFFSetField(tiff, TIFFTAG_MAKE, "Sorvela");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Sorvela Test Camera");
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, identity);
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, file.asShotNeutral.data());
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    // Skipped when there are no previews, so no sub-IFD tag with a count of zero is written.
    if (previewCount > 0) {
        TIFFSetField(tiff, TIFFTAG_SUBIFD, uint16_t(previewCount), subIfds.data());
    }
    // A flat mid grey, so the decoded raw data reads as grey whatever the tone curve.
    std::vector<uint16_t> row(size_t(size.width()) * 3, 12000);
    for (int y = 0; y < size.height(); ++y) {
        // Writes one scanline per call, every row holding the same three 16-bit samples per pixel;
        // a negative result returns before the directory is written.
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) {
            return false;
        }
    }
    return TIFFWriteDirectory(tiff) != 0;
}

bool writePreview(TIFF* tiff, const QImage& preview) {
    QByteArray jpeg = jpegOf(preview);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(preview.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(preview.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometricYCbCr);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Rows per strip equals the height, so the whole preview is strip 0 alone.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(preview.height()));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    // The whole JPEG stream is the one strip, tables and all, as DNG converters store it.
    if (TIFFWriteRawStrip(tiff, 0, jpeg.data(), jpeg.size()) < 0) {
        return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

}  // namespace

bool DngFile::write(const QString& path) const {
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"));
    if (!tiff || !writeRaw(tiff.get(), *this)) {
        return false;
    }
    for (const QImage& preview : previews) {
        if (!writePreview(tiff.get(), preview)) {
            return false;
        }
    }
    return true;
}

}  // namespace sorvela::test
