#include "platform/video/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QThread>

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

// Rounded rather than cut, so that flat colours come out as they went in.
constexpr int scalingFlags = SWS_BILINEAR | SWS_ACCURATE_RND;
// A 4K picture of 12 bits takes a core some 25 ms to convert, as long as its decoding
// may take at 30 frames a second: its rows are converted on a few threads.
int scalingThreads() {
    return std::min(QThread::idealThreadCount(), 4);
}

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
    const bool ycbcr = !(description->flags & AV_PIX_FMT_FLAG_RGB);
    const Scaling wanted{picture->width,
                         picture->height,
                         picture->format,
                         size,
                         ycbcr ? colourMatrix(picture) : 0,
                         picture->color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(format)};
    if (!scaler_ || !(scaling_ == wanted)) {
        sws_freeContext(scaler_);
        scaler_ = makeScaler(wanted);
        scaling_ = wanted;
    }
    if (!scaler_) {
        return {};
    }
    const bool alpha = description->flags & AV_PIX_FMT_FLAG_ALPHA;
    // BGRA in memory is Qt's ARGB32; alpha comes out opaque for pictures without it.
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    AVFrame* target = image.isNull() ? nullptr : av_frame_alloc();
    if (!target) {
        return {};
    }
    // The image's own memory, handed to the scaler as a picture of its own; the image
    // keeps it.
    target->width = size.width();
    target->height = size.height();
    target->format = AV_PIX_FMT_BGRA;
    target->data[0] = image.bits();
    target->linesize[0] = int(image.bytesPerLine());
    target->buf[0] = av_buffer_create(
        image.bits(), size_t(image.sizeInBytes()), [](void*, uint8_t*) {}, nullptr, 0);
    const int scaled = target->buf[0] ? sws_scale_frame(scaler_, target, picture) : -1;
    av_frame_free(&target);
    return scaled < 0 ? QImage() : image;
}

SwsContext* FrameConverter::makeScaler(const Scaling& scaling) {
    SwsContext* scaler = sws_alloc_context();
    const std::pair<const char*, int64_t> options[] = {
        {"srcw", scaling.width},         {"srch", scaling.height},
        {"src_format", scaling.format},  {"dstw", scaling.size.width()},
        {"dsth", scaling.size.height()}, {"dst_format", AV_PIX_FMT_BGRA},
        {"sws_flags", scalingFlags},     {"threads", scalingThreads()},
    };
    bool made = scaler != nullptr;
    for (const auto& [name, value] : options) {
        made = made && av_opt_set_int(scaler, name, value, 0) >= 0;
    }
    if (!made || sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    if (scaling.matrix != 0) {
        const int* matrix = sws_getCoefficients(scaling.matrix);
        // Converted to full-range RGB; the last three are brightness, contrast and
        // saturation left as they are.
        sws_setColorspaceDetails(scaler, matrix, scaling.fullRange, matrix, 1, 0, 1 << 16, 1 << 16);
    }
    return scaler;
}

}  // namespace sorvela
