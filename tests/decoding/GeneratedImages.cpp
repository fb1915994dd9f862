/*
 * Makes test images and encoded bytes: flat-colour images, JPEG streams from Qt's writer or from
 * libjpeg with a chosen sampling, restart interval and coding, and JPEG files with an EXIF segment
 * and an ICC profile assembled by hand. jpegFile builds the EXIF TIFF block with the little-endian
 * helpers, wraps it and the profile in marker segments, and splices them in right after the start
 * marker of a Qt-written JPEG. meanColor and largestDifference compare decoded results with what
 * was written.
 */
#include "decoding/GeneratedImages.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdlib>

#include <jpeglib.h>

namespace sorvela::test {
namespace {

// Little-endian, to match the "II" byte order that exifTiff declares: 0x0112 is written as the
// bytes 12 01.
void put16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value) {
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

// Writes one 12-byte IFD entry with a count of 1: tag, type, count, then the value field. A type 3
// value fills the field's first two bytes and is padded with zero; any other type fills all four.
void entry(QByteArray& out, quint16 tag, quint16 type, quint32 value) {
    put16(out, tag);
    put16(out, type);
    put32(out, 1);
    if (type == 3) {
        put16(out, quint16(value));
        put16(out, 0);
    } else {
        put32(out, value);
    }
}

// A little-endian TIFF structure: IFD0 (orientation), then IFD1 (thumbnail).
QByteArray exifTiff(std::optional<int> orientation, const QByteArray& thumbnail) {
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    const quint16 ifd0Count = orientation ? 1 : 0;
    // IFD1 starts after the 8-byte header, IFD0's entry count, its entries and its next-IFD
    // offset: 8 + 2 + 12 + 4 = 26 with an orientation, 14 without.
    const quint32 ifd1Offset = 8 + 2 + ifd0Count * 12 + 4;
    put16(tiff, ifd0Count);
    if (orientation) {
        entry(tiff, 0x0112, 3, quint32(*orientation));
    }
    put32(tiff, thumbnail.isEmpty() ? 0 : ifd1Offset);
    if (!thumbnail.isEmpty()) {
        // The thumbnail bytes follow IFD1's count, its three entries and its zero next-IFD offset:
        // 26 + 2 + 36 + 4 = 68 when IFD0 has an orientation. Offsets count from the start of this
        // TIFF block, not of the file.
        const quint32 dataOffset = ifd1Offset + 2 + 3 * 12 + 4;
        put16(tiff, 3);
        entry(tiff, 0x0103, 3, 6);
        entry(tiff, 0x0201, 4, dataOffset);
        entry(tiff, 0x0202, 4, quint32(thumbnail.size()));
        put32(tiff, 0);
        tiff.append(thumbnail);
    }
    return tiff;
}

QByteArray segment(uchar marker, const QByteArray& payload) {
    QByteArray out;
    out.append(char(0xFF)).append(char(marker));
    // The length field counts its own two bytes but not the marker, big-endian: a 10-byte payload
    // gives 12, written as 00 0C.
    const int length = int(payload.size()) + 2;
    out.append(char(length >> 8)).append(char(length & 0xFF));
    out.append(payload);
    return out;
}

}  // namespace

QImage filled(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray jpegOf(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QByteArray libjpegOf(const QImage& image, const LibjpegLayout& layout) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the buffer itself; its bytes are copied into the QByteArray
    // before it is freed.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // in_color_space must be set before jpeg_set_defaults, which reads it; the layout fields come
    // after, so the defaults do not overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    // The luma component carries the sampling factors; chroma stays at 1 × 1.
    info.comp_info[0].h_samp_factor = layout.chroma == Chroma::full ? 1 : 2;
    info.comp_info[0].v_samp_factor = layout.chroma == Chroma::halfBoth ? 2 : 1;
    info.restart_interval = unsigned(layout.restartInterval);
    info.arith_code = layout.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    // RGB888 rows hold three bytes per pixel, the layout that input_components and JCS_RGB
    // declare.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

QByteArray jpegFile(const QImage& image, const JpegExtras& extras) {
    const QByteArray plain = jpegOf(image);
    QByteArray segments;
    if (extras.orientation || extras.thumbnail) {
        const QByteArray thumbnail = extras.thumbnail ? jpegOf(*extras.thumbnail) : QByteArray();
        segments +=
            segment(0xE1, QByteArray("Exif\0\0", 6) + exifTiff(extras.orientation, thumbnail));
    }
    if (!extras.iccProfile.isEmpty()) {
        QByteArray payload("ICC_PROFILE\0", 12);
        // Chunk 1 of 1: the whole profile goes into a single segment.
        payload.append(char(1)).append(char(1));
        segments += segment(0xE2, payload + extras.iccProfile);
    }
    // Qt writes SOI then JFIF; our segments go straight after SOI.
    return plain.left(2) + segments + plain.mid(2);
}

QColor meanColor(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            red += qRed(row[x]);
            green += qGreen(row[x]);
            blue += qBlue(row[x]);
        }
    }
    // The sums are 64-bit so that large images do not overflow them; an empty image gives an
    // invalid QColor. Division truncates: two pixels with red 255 and 0 give 127.
    const qint64 count = qint64(pixels.width()) * pixels.height();
    if (count == 0) {
        return {};
    }
    return QColor(int(red / count), int(green / count), int(blue / count));
}

int largestDifference(const QImage& a, const QImage& b, int side) {
    // Both images are scaled to side × side, ignoring aspect ratio, so images of different sizes
    // still compare; the result lies in 0..255.
    const QImage small_a = a.convertToFormat(QImage::Format_RGB32)
                               .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage small_b = b.convertToFormat(QImage::Format_RGB32)
                               .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int largest = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QRgb p = small_a.pixel(x, y);
            const QRgb q = small_b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

}  // namespace sorvela::test
