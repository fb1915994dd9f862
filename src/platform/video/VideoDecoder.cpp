#include "platform/video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QThread>

#include <algorithm>

namespace sorvela {

std::unique_ptr<VideoDecoder> VideoDecoder::open(const AVStream* stream, int threads,
                                                 VideoFrameBudget::Account& account) {
    const AVCodecParameters* parameters = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->decoder_ = avcodec_alloc_context3(codec);
    if (!decoder->decoder_ || avcodec_parameters_to_context(decoder->decoder_, parameters) < 0) {
        return nullptr;
    }
    AVCodecContext* context = decoder->decoder_;
    context->pkt_timebase = stream->time_base;
    context->max_pixels = pictureLimit;
    context->thread_count = threads;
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

int VideoDecoder::threadsFor(qint64 pictureBytes) {
    constexpr qint64 referencePictures = 6;
    const qint64 pictures = VideoFrameBudget::totalBytes / std::max<qint64>(pictureBytes, 1);
    const qint64 threads = (pictures - referencePictures) / 2;
    return int(std::clamp<qint64>(threads, 1, std::min(QThread::idealThreadCount(), 8)));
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
    return qint64(parser_->coded_width) * parser_->coded_height > pictureLimit;
}

VideoDecoder::Sent VideoDecoder::send(const AVPacket* packet) {
    if (passesLimit(packet)) {
        return Sent::refused;
    }
    // A damaged packet is skipped; so is one of an intra codec whose picture passes the
    // limit, which its decoder checks before it takes any memory for it.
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
