#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <memory>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace sorvela {

class FileReader;

// A video file as libavformat reads it: its streams and packets. It reads the file
// through our own reader, only as the containers cameras write (QuickTime and MP4, AVI,
// MPEG transport streams), and never opens another file or address a container names.
// Opening reads the container's own description of its streams; nothing is decoded, so
// a stream's pictures are weighed only by the decoder that reads them. Reads give up
// once `stopped` is set.
class VideoSource {
public:
    static std::unique_ptr<VideoSource> open(const QString& path, const std::atomic<bool>& stopped);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    AVStream* videoStream() const;
    // None when the video has no sound this can decode.
    AVStream* soundStream() const;
    // From its first picture to its end; 0 when the file does not say.
    qint64 durationMs() const { return durationMs_; }
    // How far the pictures must be turned clockwise to stand upright: 0, 90, 180 or 270,
    // as the video track's display matrix says (phones store portrait videos sideways).
    int rotation() const;

    // The next packet of the video or sound stream; false at the end of the file or
    // when it cannot be read.
    bool read(AVPacket* packet);
    // Goes to the key picture at or before `timestamp` (in the video stream's units), or
    // to the first one when none comes before it; false when none can be found.
    bool seek(qint64 timestamp);

    // Where libavformat's reads of the file stand.
    struct Input;

private:
    explicit VideoSource(std::unique_ptr<FileReader> file);
    qint64 measureDuration();
    bool readFile(AVPacket* packet);
    bool seekToStart();
    enum class Landing { atOrBefore, after, none };
    Landing readOnToKeyPicture(qint64 timestamp);
    void dropReadAhead();

    std::unique_ptr<FileReader> file_;
    std::unique_ptr<Input> input_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    int video_ = -1;
    int sound_ = -1;
    qint64 durationMs_ = 0;
    // Read while looking for where a seek landed, handed out by read() first.
    std::deque<AVPacket*> readAhead_;
};

}  // namespace sorvela
