#include "platform/video/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace sorvela {
namespace {

// Formats of JPEG's full range, which older decoders give instead of stating the range.
bool isFullRangeFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

// The matrix by which the picture's YCbCr samples were made from RGB. Streams that do
// not say are taken as players take them: high-definition pictures by BT.709, smaller
// ones by BT.601.
int colourMatrix(const AVFrame* picture) {
    switch (picture->colorspace) {
        case AVCOL_SPC_UNSPECIFIED:
        case AVCOL_SPC_RESERVED:
        case AVCOL_SPC_RGB:
            return picture->height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            // libswscale numbers its matrices as the streams do.
            return picture->colorspace;
    }
}

// Chroma interpolated to every pixel before it is turned into RGB, and rounded rather
// than cut, so that flat colours come out as they went in.
constexpr int scaling = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

}  // namespace

FrameConverter::~FrameConverter() {
    sws_freeContext(scaler_);
}

QSize FrameConverter::displaySize(const AVFrame* picture) {
    QSize size(picture->width, picture->height);
    const AVRational aspect = picture->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
        const qint64 width = qint64(picture->width) * aspect.num / aspect.den;
        size.setWidth(int(std::clamp<qint64>(width, 1, 16LL * picture->width)));
    }
    return size;
}

QSize FrameConverter::convertedSize(const AVFrame* picture, QSize shown) {
    const QSize display = displaySize(picture);
    if (shown.isEmpty() ||
        (display.width() <= shown.width() && display.height() <= shown.height())) {
        return display;
    }
    return display.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage FrameConverter::convert(const AVFrame* picture, QSize shown) {
    const auto format = AVPixelFormat(picture->format);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    const QSize size = convertedSize(picture, shown);
    if (!description || size.isEmpty() || picture->width <= 0 || picture->height <= 0) {
        return {};
    }
    scaler_ =
        sws_getCachedContext(scaler_, picture->width, picture->height, format, size.width(),
                             size.height(), AV_PIX_FMT_BGRA, scaling, nullptr, nullptr, nullptr);
    if (!scaler_) {
        return {};
    }
    if (!(description->flags & AV_PIX_FMT_FLAG_RGB)) {
        const bool fullRange =
            picture->color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(format);
        const int* matrix = sws_getCoefficients(colourMatrix(picture));
        // Converted to full-range RGB; the last three are brightness, contrast and
        // saturation left as they are.
        sws_setColorspaceDetails(scaler_, matrix, fullRange, matrix, 1, 0, 1 << 16, 1 << 16);
    }
    const bool alpha = description->flags & AV_PIX_FMT_FLAG_ALPHA;
    // BGRA in memory is Qt's ARGB32; alpha comes out opaque for pictures without it.
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    uint8_t* const planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler_, picture->data, picture->linesize, 0, picture->height, planes, strides) <=
        0) {
        return {};
    }
    return image;
}

}  // namespace sorvela
