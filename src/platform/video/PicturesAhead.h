#pragma once

#include "platform/video/VideoFrameBudget.h"

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace sorvela {

// Pictures decoded and converted ahead of the clock, waiting for their time: filled by a
// playback's decoding thread, taken by the thread that shows them. They are few, and each
// one but the next is counted against the playback's share of the video budget within the
// room its decoder leaves, so a 4K video holds no more than the budget allows.
//
// The showing thread also tells the filling one when to stand (while it decodes for a
// seek itself), how large pictures are shown, where its clock is, and when the picture on
// screen last changed.
class PicturesAhead {
public:
    using Clock = std::chrono::steady_clock;

    struct Picture {
        QImage image;
        qint64 at = 0;  // microseconds from the first picture
    };

    // `count` is kept at the number of pictures waiting.
    PicturesAhead(VideoFrameBudget::Account& account, std::atomic<int>& count);
    ~PicturesAhead();
    PicturesAhead(const PicturesAhead&) = delete;
    PicturesAhead& operator=(const PicturesAhead&) = delete;

    // The showing side.
    // At most `pictures`, and those past the next within `roomBytes` of the budget.
    void setBounds(int pictures, qint64 roomBytes);
    void setShownBox(QSize box);
    // Where the clock stands now, and whether it runs on from there.
    void setClock(qint64 microseconds, bool running);
    // Lets the filling thread go on; stops it between two pictures and waits for it.
    void resume();
    void hold();
    // Empties it, for pictures from another place; only while held.
    void clear();
    std::optional<qint64> nextAt() const;
    std::optional<Picture> take();
    // The picture on screen changed; how long ago it last did.
    void pictureShown();
    Clock::duration shownFor() const;
    // Waits until a picture is there or none will come, or until `deadline`.
    void waitForPicture(Clock::time_point deadline) const;
    // No picture is left to come; the last one's time plus its duration.
    bool ended() const;
    qint64 endsAt() const;
    // Lets the filling thread end.
    void quit();

    // The filling side.
    // Waits until it may fill and there is room; false once it is to end.
    bool waitToFill();
    void push(Picture picture);
    // The video has no more pictures; the last one lasts until `endsAt`.
    void finish(qint64 endsAt);
    // Done with the picture waitToFill() let it make.
    void filled();
    QSize shownBox() const;
    qint64 clock() const;

private:
    struct Held {
        Picture picture;
        qint64 countedBytes = 0;
    };
    bool hasRoom() const;
    void giveBack(const Held& held);
    void countChanged();

    VideoFrameBudget::Account& account_;
    std::atomic<int>& count_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Held> pictures_;
    int mostPictures_ = 1;
    qint64 roomBytes_ = 0;
    qint64 countedBytes_ = 0;
    qint64 lastBytes_ = 0;  // what the last picture converted took
    bool running_ = false;
    bool busy_ = false;
    bool quit_ = false;
    bool ended_ = false;
    qint64 endsAt_ = 0;
    QSize shownBox_;
    qint64 clockMicroseconds_ = 0;
    Clock::time_point clockAt_;
    bool clockRuns_ = false;
    Clock::time_point shownAt_ = Clock::now();
};

}  // namespace sorvela
