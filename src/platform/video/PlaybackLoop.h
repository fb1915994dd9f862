#pragma once

#include "platform/video/FrameConverter.h"
#include "platform/video/PicturesAhead.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoPlayback.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct AVFrame;
struct AVPacket;

namespace sorvela {

class SoundDecoder;
class VideoSource;

// The work of a VideoPlayback's thread. The first picture is found by a decoder on one
// thread, which weighs the stream: then a decoder with as many threads as the budget
// holds pictures of that weight for reads on from the start, on a thread of its own
// (fillAhead), which keeps a few pictures decoded and converted ahead of the clock, so
// that play moves the picture at once and an uneven decoder is not seen. While playing,
// the pictures are timed by the sound the device has really played, as it says through
// the sound buffer; without sound heard (none, muted, no device or one that went quiet)
// by a steady clock started at play(), by which the sound is then handed over: sound
// that would come late is left out, sound that would come early waits behind silence.
// A picture that comes late is left out unconverted, but for one now and then while the
// decoder stays behind, and a decoder that falls behind leaves out pictures nothing refers
// to, or skips to a key picture due about when it can give it: a busy machine shows fewer
// pictures, evenly, and keeps near its sound.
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
    // Readies the playback decoder at the start, and the pictures after the first.
    void startAhead();
    // The decoding thread: decodes and converts the next picture whenever there is room.
    void fillAhead();
    void fillNextPicture();
    void showAhead(PicturesAhead::Picture picture);
    // Whether a late picture is shown rather than left out, `laterAt` the time of the one
    // after it, if any: it is while none is due after it and the one on screen has stood long.
    bool showsLate(std::optional<qint64> laterAt, qint64 now) const;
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
    // Takes what the sound device last said, and times pictures by it while it plays.
    void followSound();
    // Lets the decoder leave out what it can when the picture it gave is `lag` late.
    void keepUp(qint64 lag, qint64 now);
    void skipToKeyPicture(qint64 now);
    // A video packet's time, in microseconds from the first picture.
    std::optional<qint64> packetTime(const AVPacket* packet) const;
    // Reads the file's next packet into the queue of its stream; false at its end. The
    // file is read by both threads, under readMutex_, which this wants held.
    bool queuePacket();
    bool soundPacketsEnded();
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
    FrameConverter converter_;  // for the pictures shown from here
    std::mutex readMutex_;
    PacketQueue videoPackets_;
    PacketQueue soundPackets_;
    bool fileEnded_ = false;

    // The decoder and what it gave belong to the decoding thread, but while it is held:
    // then to this one, which seeks with them.
    PicturesAhead ahead_;
    std::thread filler_;
    FrameConverter aheadConverter_;
    AVFrame* next_ = nullptr;  // decoded, not converted yet (empty when none)
    qint64 nextAt_ = 0;        // its time, in microseconds from the first picture
    // The latest time of the packets handed to the decoder since it last started afresh.
    qint64 sentUntil_ = 0;
    // A skip to a key picture, until the picture comes: when it was made, the time of the
    // last packet handed over before it, and the key picture's. How long the last one took.
    struct Skip {
        Clock::time_point madeAt;
        qint64 passedFrom = 0;
        qint64 keyAt = 0;
    };
    std::optional<Skip> skip_;
    qint64 skipTakes_ = 0;
    // The picture on screen, for showing again at another size; while seeking, the last
    // one decoded before the time sought, not shown yet.
    AVFrame* shown_ = nullptr;
    qint64 shownAt_ = 0;
    std::optional<qint64> sought_;  // the position being sought, while it is
    bool videoEnded_ = false;
    bool drained_ = false;
    qint64 originMicroseconds_ = 0;  // the first picture's time by the stream's clock
    VideoDecoder::Sizing sizing_;
    qint64 pictureInterval_ = 40'000;

    // Sound for the device that its buffer has no room for yet, and when each plays.
    struct PendingSound {
        QByteArray samples;
        qint64 at = 0;
    };
    std::deque<PendingSound> pendingSound_;
    qint64 pendingSoundBytes_ = 0;
    SoundBuffer::Heard heard_;
    bool followingSound_ = false;
    bool awaitingDevice_ = false;  // played, and the sound device has said nothing since
    Clock::time_point soundingAt_;  // when the device last played sound, or play began
    bool skipping_ = false;  // the decoder leaves out pictures nothing refers to
    bool soundEnded_ = false;
    qint64 soundEndMicroseconds_ = 0;
    // The position last sought: no sound before it is handed over.
    qint64 soundFrom_ = 0;

    quint64 serial_ = 0;
    QSize shownSize_;
    int rotation_ = 0;
    bool playing_ = false;
    bool positioned_ = false;
    bool atEnd_ = false;
    qint64 baseMicroseconds_ = 0;  // the position when the clock was last started or stopped
    Clock::time_point anchor_;
};

}  // namespace sorvela
