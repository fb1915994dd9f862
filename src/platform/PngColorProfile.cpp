#include "platform/PngColorProfile.h"

#include <QtEndian>

#include <png.h>

#include "platform/imagesource/ColorTransform.h"

namespace sorvela::PngColorProfile {

namespace {

[[noreturn]] void refused(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void warned(png_structp, png_const_charp) {}

bool setsProfile(png_structp png, png_infop info, const QByteArray& icc) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(icc.constData()),
                 static_cast<png_uint_32>(icc.size()));
    return png_get_valid(png, info, PNG_INFO_iCCP) != 0;
}

// Whether libpng writes `icc` as it stands. Asked with the writer's own handling, in which
// its complaints about a profile are errors: a profile it would embed only after one is
// refused here too, so no file carries a profile libpng holds to be wrong.
bool isAccepted(const QByteArray& icc) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, refused, warned);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    const bool accepted = info != nullptr && setsProfile(png, info, icc);
    png_destroy_write_struct(&png, &info);
    return accepted;
}

// `icc` without the bytes after the end its header declares (a camera that pads the
// segment holding its profile); empty when there are none or the header is no profile's.
QByteArray cutToDeclaredLength(const QByteArray& icc) {
    constexpr qsizetype headerSize = 128;
    if (icc.size() < headerSize) {
        return {};
    }
    const qsizetype declared = qFromBigEndian<quint32>(icc.constData());
    if (declared < headerSize || declared >= icc.size()) {
        return {};
    }
    return icc.left(declared);
}

}  // namespace

Statement forProfile(const QByteArray& icc, const QColorSpace& space) {
    if (isAccepted(icc)) {
        return {icc, false};
    }
    // What the decoder reads as sRGB it shows without conversion: the sRGB chunk says
    // the same to every reader.
    if (ColorTransform::profileOf(space).isEmpty()) {
        return {};
    }
    if (const QByteArray cut = cutToDeclaredLength(icc); !cut.isEmpty() && isAccepted(cut)) {
        return {cut, false};
    }
    return {{}, true};
}

}  // namespace sorvela::PngColorProfile
