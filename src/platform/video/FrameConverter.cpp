#include "platform/video/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QThread>
#include <QtConcurrentMap>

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

// Scales `picture` into memory of the caller's, handed to the scaler as a picture of its
// own that the caller keeps.
bool scaleInto(SwsContext* scaler, const AVFrame* picture, uint8_t* data, qsizetype stride,
               QSize size, AVPixelFormat format) {
    AVFrame* target = av_frame_alloc();
    if (!target) {
        return false;
    }
    target->width = size.width();
    target->height = size.height();
    target->format = format;
    target->data[0] = data;
    target->linesize[0] = int(stride);
    target->buf[0] = av_buffer_create(
        data, size_t(stride * size.height()), [](void*, uint8_t*) {}, nullptr, 0);
    const int scaled = target->buf[0] ? sws_scale_frame(scaler, target, picture) : -1;
    av_frame_free(&target);
    return scaled >= 0;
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
    const std::optional<HdrToneMap::Transfer> transfer = HdrToneMap::transferOf(picture);
    const Scaling wanted{picture->width,
                         picture->height,
                         picture->format,
                         size,
                         ycbcr ? colourMatrix(picture) : 0,
                         picture->color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(format),
                         transfer.has_value()};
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
    if (image.isNull()) {
        return {};
    }
    const bool converted = transfer ? scaleHdr(picture, *transfer, image)
                                    : scaleInto(scaler_, picture, image.bits(),
                                                image.bytesPerLine(), size, AV_PIX_FMT_BGRA);
    return converted ? image : QImage();
}

bool FrameConverter::scaleHdr(const AVFrame* picture, HdrToneMap::Transfer transfer,
                              QImage& image) {
    const int primaries = picture->color_primaries;
    if (!toneMap_ || toneMap_->transfer() != transfer || toneMap_->primaries() != primaries) {
        toneMap_ = std::make_unique<const HdrToneMap>(transfer, primaries);
    }
    const int channels = 4;
    const qsizetype stride = qsizetype(image.width()) * channels * qsizetype(sizeof(std::uint16_t));
    deepPixels_.resize(std::size_t(image.width()) * channels * std::size_t(image.height()));
    if (!scaleInto(scaler_, picture, reinterpret_cast<uint8_t*>(deepPixels_.data()), stride,
                   image.size(), AV_PIX_FMT_RGBA64)) {
        return false;
    }
    // Mapping a picture costs about as much as scaling it, which runs on a few threads:
    // its rows are mapped in bands, on the calling thread and a few of the converter's own.
    const int bands = scalingThreads();
    toneMapThreads_.setMaxThreadCount(std::max(bands - 1, 1));
    QList<int> bandNumbers;
    for (int band = 0; band < bands; ++band) {
        bandNumbers.append(band);
    }
    uchar* const pixels = image.bits();
    const qsizetype imageStride = image.bytesPerLine();
    const int height = image.height();
    QtConcurrent::blockingMap(&toneMapThreads_, bandNumbers, [&](int band) {
        const int first = height * band / bands;
        const int end = height * (band + 1) / bands;
        toneMap_->map(deepPixels_.data() + std::size_t(first) * std::size_t(stride / 2), stride,
                      pixels + first * imageStride, imageStride, image.width(), end - first);
    });
    return true;
}

SwsContext* FrameConverter::makeScaler(const Scaling& scaling) {
    SwsContext* scaler = sws_alloc_context();
    const std::pair<const char*, int64_t> options[] = {
        {"srcw", scaling.width},         {"srch", scaling.height},
        {"src_format", scaling.format},  {"dstw", scaling.size.width()},
        {"dsth", scaling.size.height()},
        {"dst_format", scaling.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_BGRA},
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
