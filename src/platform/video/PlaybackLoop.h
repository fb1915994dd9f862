#pragma once

#include "platform/video/FrameConverter.h"
#include "platform/video/VideoPlayback.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <optional>

struct AVFrame;
struct AVPacket;

namespace sorvela {

class SoundDecoder;
class VideoDecoder;
class VideoSource;

// The work of a VideoPlayback's thread. The first picture is found by a decoder on one
// thread, which weighs the stream: only then does playback get a decoder with as many
// threads as the budget holds pictures of that weight for. While playing, the pictures
// are timed by a clock started at play(), and the sound is handed to the device by the
// same clock: sound that would come late is left out, sound that would come early waits
// behind silence.
class PlaybackLoop {
public:
    explicit PlaybackLoop(VideoPlayback& playback);
    ~PlaybackLoop();
    PlaybackLoop(const PlaybackLoop&) = delete;
    PlaybackLoop& operator=(const PlaybackLoop&) = delete;

    void run();

private:
    using Clock = VideoPlayback::Clock;

    // Packets read ahead of the stream that needs them, for the other one.
    struct PacketQueue {
        std::deque<AVPacket*> packets;
        qint64 bytes = 0;
        ~PacketQueue();
        void push(AVPacket* packet);
        AVPacket* pop();
        void clear();
    };

    bool showFirstPicture();
    void apply(const VideoPlayback::Commands& commands);
    // Shows what is due; when to come back.
    Clock::time_point step();
    void startPlaying();
    void pausePlaying();
    void endPlaying();
    // Goes to the key picture before `microseconds`; the pictures from there on are
    // decoded by seekOn() at the loop's steps, and none is shown before the one whose
    // time holds it.
    void seekTo(qint64 microseconds);
    void seekOn();
    void showSoughtPicture(const AVFrame* picture, qint64 at);
    bool openPlaybackDecoders();
    void decodeNext();
    void feedSound();
    void queueSound(QByteArray samples, std::optional<qint64> startMicroseconds);
    void show(const AVFrame* picture, qint64 at);
    AVPacket* nextPacket(bool video);
    // Times the picture just decoded, in microseconds from the first.
    void timeNextPicture();
    qint64 clock() const;
    QSize shownBox() const;

    VideoPlayback& playback_;
    std::unique_ptr<VideoSource> source_;
    std::unique_ptr<VideoDecoder> decoder_;
    std::unique_ptr<SoundDecoder> sound_;
    FrameConverter converter_;
    PacketQueue videoPackets_;
    PacketQueue soundPackets_;
    bool fileEnded_ = false;

    AVFrame* next_ = nullptr;  // decoded, not shown yet (empty when none)
    qint64 nextAt_ = 0;        // its time, in microseconds from the first picture
    // The picture on screen, for showing again at another size; while seeking, the last
    // one decoded before the time sought, not shown yet.
    AVFrame* shown_ = nullptr;
    qint64 shownAt_ = 0;
    std::optional<qint64> sought_;  // the position being sought, while it is
    bool videoEnded_ = false;
    bool drained_ = false;
    qint64 originMicroseconds_ = 0;  // the first picture's time by the stream's clock
    qint64 pictureBytes_ = 0;
    qint64 pictureInterval_ = 40'000;

    QByteArray pendingSound_;
    bool soundEnded_ = false;
    qint64 soundEndMicroseconds_ = 0;

    quint64 serial_ = 0;
    QSize shownSize_;
    int rotation_ = 0;
    bool playing_ = false;
    bool positioned_ = false;
    bool atEnd_ = false;
    qint64 baseMicroseconds_ = 0;  // the position when the clock was last started or stopped
    Clock::time_point anchor_;
    qint64 shownAtMicroseconds_ = 0;
};

}  // namespace sorvela
