#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

namespace sorvela::test {

// A flat image of one colour; flat colours survive JPEG compression, so a test can
// tell which of several images it got back.
QImage filled(int width, int height, QColor color);

// A JPEG stream of `image`.
QByteArray jpegOf(const QImage& image, int quality = 90);

// How `libjpegOf` lays out a JPEG, beyond what Qt's writer can.
enum class Chroma { full, halfWidth, halfBoth };
struct LibjpegLayout {
    int restartInterval = 0;  // in MCUs, none when 0
    Chroma chroma = Chroma::halfBoth;
    bool arithmetic = false;
};

// A JPEG stream of `image` written by libjpeg directly, which (unlike Qt's writer) can
// place restart markers the way cameras do, or code the scan arithmetically.
QByteArray libjpegOf(const QImage& image, const LibjpegLayout& layout);

// Extra segments for a JPEG file written by `jpegFile`.
struct JpegExtras {
    std::optional<int> orientation = {};   // written into IFD0
    std::optional<QImage> thumbnail = {};  // written as the IFD1 JPEG
    QByteArray iccProfile = {};            // written as APP2 ICC_PROFILE
};

// A JPEG of `image` with an EXIF segment (orientation, thumbnail) and an ICC profile
// built byte by byte, the way cameras lay them out.
QByteArray jpegFile(const QImage& image, const JpegExtras& extras);

// The mean of each channel over the whole image, as (red, green, blue).
QColor meanColor(const QImage& image);

// The largest difference of one channel between two images of the same size, after
// both are reduced to `side` × `side` pixels; a cheap "same picture" check.
int largestDifference(const QImage& a, const QImage& b, int side = 16);

}  // namespace sorvela::test
