/*
 * Reads images back for colour checks: the sRGB and iCCP chunks of a PNG through libpng, a decoded
 * image converted into sRGB, and a distance between two images that compares averaged 8 × 8 blocks
 * instead of single pixels.
 */
#include "support/ColorReadBack.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <png.h>

namespace sorvela::test {

namespace {

void readChunks(png_structp png, png_infop info, PngColorChunks& chunks) {
    // libpng reports a read error by jumping back here, and chunks then keeps whatever had been
    // filled before the error.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return;
    }
    png_read_info(png, info);
    chunks.sRGB = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
        chunks.icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
    }
}

}  // namespace

PngColorChunks pngColorChunks(const QString& path) {
    PngColorChunks chunks;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr) {
        return chunks;
    }
    // The file is opened before libpng is set up, so a missing file gives empty chunks.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    readChunks(png, info, chunks);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return chunks;
}

QImage readAsSRgb(const QString& path, bool ignoringProfile) {
    QImage image = QImageReader(path).read();
    if (image.isNull()) {
        return image;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    // Tagging the image as sRGB, when it has no valid colour space or its profile is ignored,
    // makes the conversion below leave the pixels as read.
    if (ignoringProfile || !image.colorSpace().isValid()) {
        image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

double colorDifference(const QImage& a, const QImage& b) {
    // The sizes are equal here, so a null first image means both are null.
    if (a.size() != b.size() || a.isNull()) {
        return std::numeric_limits<double>::infinity();
    }
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    constexpr int block = 8;
    // In a QRgb channel 0 is blue, 1 green and 2 red; blocks at the right and bottom edges are cut
    // short at the image border.
    const auto blockSum = [](const QImage& image, int left, int top, int channel) {
        int sum = 0;
        for (int y = top; y < std::min(top + block, image.height()); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = left; x < std::min(left + block, image.width()); ++x) {
                sum += (row[x] >> (channel * 8)) & 0xFF;
            }
        }
        return sum;
    };
    double sum = 0;
    for (int top = 0; top < first.height(); top += block) {
        for (int left = 0; left < first.width(); left += block) {
            for (int channel = 0; channel < 3; ++channel) {
                sum += std::abs(blockSum(first, left, top, channel) -
                                blockSum(second, left, top, channel));
            }
        }
    }
    // Two 8 × 8 images differing by 2 in red only: the red block sums differ by 128, and 128 / (3
    // × 64) gives about 0.67.
    return sum / (3.0 * first.width() * first.height());
}

}  // namespace sorvela::test
