#pragma once

#include "platform/imagesource/HeifDecodedImage.h"
#include "platform/video/VideoFrameBudget.h"

#include <QSize>
#include <QtGlobal>

#include <memory>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace sorvela {

// The pictures of a video stream, decoded by libavcodec within bounds: only the codecs
// cameras and phones record, no picture past the largest any level of H.264 or HEVC
// allows (intra codecs get the same), each picture buffer counted against a playback's
// share of VideoFrameBudget, and a bounded number of threads.
//
// Besides its pictures, a decoder keeps working memory for each of its threads, sized by
// the pictures it is decoding, which no budget sees: a decoder with several threads is
// sized for the largest picture it may meet, and refuses any larger one. H.264 and HEVC
// decoders size their tables by a sequence parameter set before they check a picture's
// size: every packet of theirs is first read by the codec's parser, and one whose
// pictures pass the bound is refused before the decoder sees it. Every other codec's
// decoder checks each picture's size against `max_pixels` before it takes any memory
// for it.
class VideoDecoder {
public:
    static constexpr qint64 pictureLimit = HeifDecodedImage::codedPicturePixelLimit;

    // What a decoder is made for: the largest picture it decodes (none: any within the
    // limit) and its threads.
    struct Sizing {
        QSize largest;
        int threads = 1;
        qint64 pictureBytes = 0;  // what each of its pictures holds
    };
    // How to make a decoder for playing `stream`, whose first picture is `first`: with as
    // many threads as the budget holds such pictures for, or the larger ones its container
    // declares, and refusing any larger one past full HD.
    static Sizing sizingAfter(const AVStream* stream, const AVFrame* first);

    // A decoder for `stream` made for `sizing`, taking its picture buffers through
    // `account`, which must outlive it; none when the stream's codec is not one cameras
    // record or the pictures its container declares pass the limit.
    static std::unique_ptr<VideoDecoder> open(const AVStream* stream, const Sizing& sizing,
                                              VideoFrameBudget::Account& account);
    // The threads for decoding pictures that hold `pictureBytes` each: each thread holds
    // about two pictures more than the references and reordered pictures of a stream of
    // the largest pictures (six), and the budget must hold them all, and room for the
    // pictures converted ahead of the clock; at most one more than the cores, and eight.
    static int threadsFor(qint64 pictureBytes);
    // The most the pictures of a decoder made for `sizing` hold at once.
    static qint64 mostHeldBytes(const Sizing& sizing);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    enum class Sent { taken, refused };
    // Hands over the next packet of the stream; none when the stream has ended. A refused
    // packet declares pictures past the decoder's sizing; a damaged one is taken and gives
    // nothing.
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
    QSize largest_;
    // The parser reads packets with a context of its own, never opened.
    AVCodecParserContext* parser_ = nullptr;
    AVCodecContext* parsed_ = nullptr;
};

}  // namespace sorvela
