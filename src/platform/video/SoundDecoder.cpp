/*
 * Turns a video's compressed sound packets into chunks in the sound device's format, each marked
 * with the stream time it starts at when that is known. open sets up a decoder context for the
 * stream's codec. decode feeds it one packet and passes every frame it yields through a resampler,
 * which is rebuilt whenever a frame's rate, sample format or channel count differs from what it
 * was set up for. flush, called before reading from another place, empties both the decoder and
 * the resampler's delay.
 */
#include "platform/video/SoundDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace sorvela {
namespace {

// Maps the device's sample type to the libswresample output format; any other value gets signed
// 16-bit.
AVSampleFormat sampleFormatOf(SoundFormat::Sample sample) {
    switch (sample) {
        case SoundFormat::Sample::unsigned8:
            return AV_SAMPLE_FMT_U8;
        case SoundFormat::Sample::signed16:
            return AV_SAMPLE_FMT_S16;
        case SoundFormat::Sample::signed32:
            return AV_SAMPLE_FMT_S32;
        case SoundFormat::Sample::float32:
            return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_S16;
}

}  // namespace

std::unique_ptr<SoundDecoder> SoundDecoder::open(const AVStream* stream, SoundFormat output) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec || output.channels <= 0 || output.sampleRate <= 0) {
        return nullptr;
    }
    std::unique_ptr<SoundDecoder> decoder(new SoundDecoder);
    decoder->output_ = output;
    decoder->decoder_ = avcodec_alloc_context3(codec);
    decoder->frame_ = av_frame_alloc();
    if (!decoder->decoder_ || !decoder->frame_ ||
        avcodec_parameters_to_context(decoder->decoder_, stream->codecpar) < 0) {
        return nullptr;
    }
    // convert rescales each frame's timestamp by this time base to microseconds.
    decoder->decoder_->pkt_timebase = stream->time_base;
    decoder->decoder_->thread_count = 1;
    if (avcodec_open2(decoder->decoder_, codec, nullptr) < 0) {
        return nullptr;
    }
    return decoder;
}

SoundDecoder::~SoundDecoder() {
    swr_free(&resampler_);
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
}

QList<SoundDecoder::Chunk> SoundDecoder::decode(const AVPacket* packet) {
    QList<Chunk> chunks;
    // A null packet starts draining, and its failure is not taken as damage, so the loop below
    // still gives what the decoder holds.
    if (avcodec_send_packet(decoder_, packet) < 0 && packet) {
        return chunks;  // a damaged packet: its sound is left out
    }
    // Runs until the decoder wants more input or has ended; a frame that fails to convert is
    // dropped but still unreferenced, so frame_ can take the next one.
    while (avcodec_receive_frame(decoder_, frame_) >= 0) {
        Chunk chunk;
        if (convert(frame_, chunk)) {
            chunks.append(std::move(chunk));
        }
        av_frame_unref(frame_);
    }
    return chunks;
}

void SoundDecoder::flush() {
    avcodec_flush_buffers(decoder_);
    if (resampler_) {
        swr_init(resampler_);  // drops what it buffered
    }
}

bool SoundDecoder::convert(const AVFrame* frame, Chunk& chunk) {
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || frame->nb_samples <= 0) {
        return false;
    }
    if (!resampler_ || frame->sample_rate != inputRate_ || frame->format != inputFormat_ ||
        frame->ch_layout.nb_channels != inputChannels_) {
        swr_free(&resampler_);
        AVChannelLayout layout;
        // The output uses the default layout for its channel count, while the input keeps the
        // frame's own layout.
        av_channel_layout_default(&layout, output_.channels);
        const int result =
            swr_alloc_set_opts2(&resampler_, &layout, sampleFormatOf(output_.sample),
                                output_.sampleRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result < 0 || swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            return false;
        }
        inputRate_ = frame->sample_rate;
        inputFormat_ = frame->format;
        inputChannels_ = frame->ch_layout.nb_channels;
    }
    // An upper bound on the output frames, counting the resampler's buffered delay: 1024 samples
    // at 44100 Hz going to 48000 Hz give at least 1115.
    const int room = swr_get_out_samples(resampler_, frame->nb_samples);
    if (room <= 0) {
        return false;
    }
    chunk.samples.resize(qsizetype(room) * output_.bytesPerFrame());
    auto* out = reinterpret_cast<uint8_t*>(chunk.samples.data());
    const int converted =
        swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    if (converted <= 0) {
        return false;
    }
    // Fewer frames than room may come out, so the chunk is shrunk to what was written.
    chunk.samples.resize(qsizetype(converted) * output_.bytesPerFrame());
    // A chunk without a timestamp stays untimed.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        chunk.startMicroseconds =
            av_rescale_q(frame->best_effort_timestamp, decoder_->pkt_timebase, {1, 1'000'000});
        chunk.timed = true;
    }
    return true;
}

}  // namespace sorvela
