#pragma once

#include "platform/video/SoundBuffer.h"
#include "platform/video/VideoFrameBudget.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvela {

// A video played on threads of its own: the file read, its pictures decoded, converted
// at the size they are shown and timed, its sound decoded for the sound device. The
// first picture is shown as soon as it is decoded, and the next few are readied behind
// it; playback waits for play().
//
// Nothing here waits for that thread: commands are taken at its next step, and stop()
// tells it to end and returns. The thread keeps what it needs until it has ended, so
// whoever started it may go at once.
class VideoPlayback {
public:
    struct Facts {
        qint64 durationMs = 0;
        int rotation = 0;  // clockwise degrees that stand its pictures upright
        bool hasSound = false;
    };
    struct Frame {
        QImage image;
        qint64 positionMs = 0;
    };
    // Told on the playback's thread; each must return at once.
    struct Observer {
        std::function<void(const Facts&)> opened;  // the first picture is ready
        std::function<void()> frameReady;          // takeFrame() has a picture
        std::function<void()> ended;               // it played to its end and pauses there
        std::function<void()> failed;              // it has no picture to show
    };

    enum class Pace {
        clock,  // each picture at its time
        // Each picture as soon as it is decoded, and the sound decoded but not kept: a
        // file read whole at once, as tests and tools read it.
        asDecoded,
    };

    // Starts reading `path`; its pictures are fitted into `shown` device pixels. With no
    // `sound` format, its sound is not decoded.
    static std::shared_ptr<VideoPlayback> start(const QString& path, QSize shown,
                                                std::optional<SoundFormat> sound, Observer observer,
                                                Pace pace = Pace::clock);
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    void play();
    void pause();
    // Shows the picture at `positionMs` (while playing, plays on from there).
    void seek(qint64 positionMs);
    void setShownSize(QSize shown);
    // Tells the thread to end; returns at once. The observer may yet hear of a step under
    // way, never of a later one.
    void stop();

    // The latest picture, once; none when it was taken already.
    std::optional<Frame> takeFrame();
    // What the sound device plays; empty unless the video has sound.
    SoundBuffer& sound() { return sound_; }
    // Pictures decoded and converted ahead of the one shown, waiting for their time.
    int picturesAhead() const { return picturesAhead_; }

    // Playbacks whose threads have not ended yet.
    static int running();

    // What the playback's thread reads and reports (PlaybackLoop).
    struct Commands {
        bool playing = false;
        std::optional<qint64> seekMs;
        QSize shown;
        quint64 serial = 0;
    };
    using Clock = std::chrono::steady_clock;
    // Waits until the commands change past `serial`, until `deadline` or until stopped;
    // none when stopped. A seek is handed over once.
    std::optional<Commands> waitForCommands(quint64 serial,
                                            std::optional<Clock::time_point> deadline);
    bool hasCommandsAfter(quint64 serial) const;
    QSize shownSize() const;
    // Playback paused at its end: a later play() starts it again.
    void endedPlaying(quint64 serial);
    void publish(Frame frame);
    bool isStopped() const { return stopped_; }
    const std::atomic<bool>& stopFlag() const { return stopped_; }
    const QString& path() const { return path_; }
    const std::optional<SoundFormat>& soundFormat() const { return soundFormat_; }
    Pace pace() const { return pace_; }
    const Observer& observer() const { return observer_; }
    VideoFrameBudget::Account& budget() { return budget_; }
    std::atomic<int>& picturesAheadCount() { return picturesAhead_; }

private:
    VideoPlayback(QString path, QSize shown, std::optional<SoundFormat> sound, Observer observer,
                  Pace pace);
    template <class Change>
    void command(Change change);

    const QString path_;
    const std::optional<SoundFormat> soundFormat_;
    const Observer observer_;
    const Pace pace_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Commands commands_;
    std::optional<Frame> latest_;
    SoundBuffer sound_;
    VideoFrameBudget::Account budget_;
    std::atomic<int> picturesAhead_{0};
};

}  // namespace sorvela
