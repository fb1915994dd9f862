#pragma once

#include "platform/imagesource/HeifDecodedImage.h"
#include "platform/video/VideoFrameBudget.h"

#include <QtGlobal>

#include <memory>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace sorvela {

// The pictures of a video stream, decoded by libavcodec within bounds: no picture past
// the largest any level of H.264 or HEVC allows (intra codecs get the same), each picture
// buffer counted against a playback's share of VideoFrameBudget, and a bounded number of
// threads. H.264 and HEVC decoders size their tables by a sequence parameter set before
// they check a picture's size, once for each of their threads: every packet of theirs is
// first read by the codec's parser, and one whose pictures pass the limit is refused
// before the decoder sees it.
class VideoDecoder {
public:
    static constexpr qint64 pictureLimit = HeifDecodedImage::codedPicturePixelLimit;

    // A decoder for `stream` on `threads` threads taking its picture buffers through
    // `account`, which must outlive it; none when the stream's codec is unknown or the
    // pictures its container declares pass the limit.
    static std::unique_ptr<VideoDecoder> open(const AVStream* stream, int threads,
                                              VideoFrameBudget::Account& account);
    // The threads for decoding pictures that hold `pictureBytes` each: each thread holds
    // about two pictures more than the references and reordered pictures of a stream of
    // the largest pictures (six), and the budget must hold them all; at most one a core
    // and eight.
    static int threadsFor(qint64 pictureBytes);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    enum class Sent { taken, refused };
    // Hands over the next packet of the stream; none when the stream has ended. A refused
    // packet declares pictures past the limit; a damaged one is taken and gives nothing.
    Sent send(const AVPacket* packet);

    enum class Received { picture, needsPacket, ended };
    Received receive(AVFrame* picture);

    // Drops what is being decoded, for reading on from another place.
    void flush();
    // Leaves out pictures no other refers to, for a playback that has fallen behind.
    void skipUnreferenced(bool skip);

private:
    VideoDecoder() = default;
    bool passesLimit(const AVPacket* packet);

    AVCodecContext* decoder_ = nullptr;
    // The parser reads packets with a context of its own, never opened.
    AVCodecParserContext* parser_ = nullptr;
    AVCodecContext* parsed_ = nullptr;
};

}  // namespace sorvela
