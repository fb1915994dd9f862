#include "platform/video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QThread>

#include <algorithm>

namespace sorvela {
namespace {

// A picture's coded size passes what it shows by up to a coding block.
constexpr int codingBlock = 64;
// Pictures up to full HD are bounded by the budget alone: it holds as many threads of
// them as a decoder ever has, in the richest pixel format. MPEG-2 and MPEG-4 decoders
// also weigh their scratch rows against `max_pixels`, which a smaller bound would refuse.
constexpr int anySizeWidth = 1920;
constexpr int anySizeHeight = 1088;
// The pictures a stream of the largest pictures refers to and reorders; each decoder
// thread holds about two more.
constexpr qint64 referencePictures = 6;
// Room the budget keeps beside a decoder's pictures for those converted ahead of the
// clock: converted at the size shown, a few of them take no more than two decoded ones.
constexpr qint64 roomAhead = 2;

// What cameras and phones record. Other decoders are not run at all: some keep working
// memory no bound here sees (JPEG 2000's grows with every thread), and AV1's takes its
// pictures from a pool of its own, past the budget.
bool recordedByCameras(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC:
        case AV_CODEC_ID_PRORES:
        case AV_CODEC_ID_MJPEG:
        case AV_CODEC_ID_DVVIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
        case AV_CODEC_ID_MPEG4:
            return true;
        default:
            return false;
    }
}

}  // namespace

VideoDecoder::Sizing VideoDecoder::sizingAfter(const AVStream* stream, const AVFrame* first) {
    const AVCodecParameters* parameters = stream->codecpar;
    const int width = std::max(first->width, parameters->width);
    const int height = std::max(first->height, parameters->height);
    const qint64 bytes =
        VideoFrameBudget::pictureBytes(parameters->codec_id, first->format, width, height);
    return {QSize(FFALIGN(std::max(width, anySizeWidth), codingBlock),
                  FFALIGN(std::max(height, anySizeHeight), codingBlock)),
            threadsFor(bytes), bytes};
}

std::unique_ptr<VideoDecoder> VideoDecoder::open(const AVStream* stream, const Sizing& sizing,
                                                 VideoFrameBudget::Account& account) {
    const AVCodecParameters* parameters = stream->codecpar;
    const AVCodec* codec = recordedByCameras(parameters->codec_id)
                               ? avcodec_find_decoder(parameters->codec_id)
                               : nullptr;
    if (!codec) {
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->decoder_ = avcodec_alloc_context3(codec);
    if (!decoder->decoder_ || avcodec_parameters_to_context(decoder->decoder_, parameters) < 0) {
        return nullptr;
    }
    AVCodecContext* context = decoder->decoder_;
    decoder->largest_ = sizing.largest;
    context->pkt_timebase = stream->time_base;
    context->max_pixels =
        sizing.largest.isEmpty()
            ? pictureLimit
            : std::min(pictureLimit, qint64(sizing.largest.width()) * sizing.largest.height());
    context->thread_count = sizing.threads;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    account.attach(context);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        return nullptr;
    }
    if (parameters->codec_id == AV_CODEC_ID_H264 || parameters->codec_id == AV_CODEC_ID_HEVC) {
        decoder->parser_ = av_parser_init(parameters->codec_id);
        decoder->parsed_ = avcodec_alloc_context3(nullptr);
        if (!decoder->parser_ || !decoder->parsed_ ||
            avcodec_parameters_to_context(decoder->parsed_, parameters) < 0) {
            return nullptr;
        }
        // Packets of these containers each hold whole pictures.
        decoder->parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    return decoder;
}

qint64 VideoDecoder::mostHeldBytes(const Sizing& sizing) {
    return (referencePictures + 2 * qint64(sizing.threads)) * sizing.pictureBytes;
}

int VideoDecoder::threadsFor(qint64 pictureBytes) {
    const qint64 pictures = VideoFrameBudget::totalBytes / std::max<qint64>(pictureBytes, 1);
    const qint64 threads = (pictures - referencePictures - roomAhead) / 2;
    // One more than the cores, as libavcodec counts them itself: a thread that waits for a
    // picture another is decoding leaves its core to it, and a busy machine's other
    // programs take no larger share of the cores for that.
    return int(std::clamp<qint64>(threads, 1, std::min(QThread::idealThreadCount() + 1, 8)));
}

VideoDecoder::~VideoDecoder() {
    avcodec_free_context(&decoder_);
    av_parser_close(parser_);
    avcodec_free_context(&parsed_);
}

bool VideoDecoder::passesLimit(const AVPacket* packet) {
    if (!parser_ || !packet) {
        return false;
    }
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser_, parsed_, &out, &outSize, packet->data, packet->size, packet->pts,
                     packet->dts, packet->pos);
    const int width = parser_->coded_width;
    const int height = parser_->coded_height;
    return qint64(width) * height > pictureLimit ||
           (!largest_.isEmpty() && (width > largest_.width() || height > largest_.height()));
}

VideoDecoder::Sent VideoDecoder::send(const AVPacket* packet) {
    if (passesLimit(packet)) {
        return Sent::refused;
    }
    // A damaged packet is skipped; so is one of another codec whose picture passes the
    // bound, which its decoder checks before it takes any memory for it.
    avcodec_send_packet(decoder_, packet);
    return Sent::taken;
}

VideoDecoder::Received VideoDecoder::receive(AVFrame* picture) {
    const int result = avcodec_receive_frame(decoder_, picture);
    if (result >= 0) {
        return Received::picture;
    }
    // A picture that failed to decode is dropped; the next packet may decode.
    return result == AVERROR_EOF ? Received::ended : Received::needsPacket;
}

void VideoDecoder::flush() {
    avcodec_flush_buffers(decoder_);
}

void VideoDecoder::skipUnreferenced(bool skip) {
    decoder_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

}  // namespace sorvela
