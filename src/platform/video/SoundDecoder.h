#pragma once

#include "platform/video/SoundBuffer.h"

#include <QByteArray>
#include <QList>

#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace sorvela {

// The sound of a video decoded by libavcodec and resampled by libswresample to the
// sound device's format.
class SoundDecoder {
public:
    // None when the stream's codec is unknown.
    static std::unique_ptr<SoundDecoder> open(const AVStream* stream, SoundFormat output);
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    struct Chunk {
        QByteArray samples;            // in the output format
        qint64 startMicroseconds = 0;  // by the stream's clock; none when unknown
        bool timed = false;
    };
    // The sound in `packet`; none ends the stream and gives what the decoder still holds.
    QList<Chunk> decode(const AVPacket* packet);
    void flush();

private:
    SoundDecoder() = default;
    bool convert(const AVFrame* frame, Chunk& chunk);

    AVCodecContext* decoder_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    SoundFormat output_;
    // What the resampler was set up for.
    int inputRate_ = 0;
    int inputFormat_ = -1;
    int inputChannels_ = 0;
};

}  // namespace sorvela
