#pragma once

#include "models/Rating.h"
#include "platform/Locked.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <variant>

namespace sorvela {

class XmlDocument;

// Why a rating could not be written.
struct XMPError {
    enum class Code {
        // The sidecar exists but is not XMP with a description: it is left exactly as
        // it was.
        unreadableSidecar,
        // The sidecar exists but could not be read (no permission, the card is gone, not
        // a file); it is left exactly as it was.
        readFailed,
        // Writing the new sidecar failed (read-only card, full disk); the old file stays.
        writeFailed,
    };
    Code code = Code::unreadableSidecar;
    QString sidecar;
    QString systemMessage;  // the file system's reason, for readFailed and writeFailed

    QString localizedDescription() const;
};

// Star ratings in XMP sidecar files, where other photo programs read them. Reading
// never fails; writing changes the rating and the metadata date and nothing else of an
// existing file, and never replaces a file it cannot read and parse.
class XMPService {
public:
    static XMPService& shared();

    enum class WriteCheck {
        synced,    // the write and its sync were answered as done
        readBack,  // and the new sidecar, read back from its device, holds what was written
    };

    // Writes `rating` into the sidecar, creating it when missing; one write at a time.
    // Blocks the calling thread for one file's read and write (call it off the main
    // thread; writes of other callers finish first). Copy jobs ask for `readBack`: the
    // photographer may erase the card on their word, and a drive that keeps less than it
    // acknowledges would otherwise replace the sidecar there with zeros.
    std::optional<XMPError> setRating(Rating rating, const QString& sidecar,
                                      WriteCheck check = WriteCheck::synced);
    // The same on the task pool; writes queued here run one after another in the order
    // they were asked for.
    QFuture<std::optional<XMPError>> setRatingAsync(Rating rating, const QString& sidecar);
    // Waits until every write queued so far has ended, or `timeout` has passed; true when
    // none is left. The app calls it as it quits, so a rating given just before is kept.
    bool waitForQueuedWrites(std::chrono::milliseconds timeout);

    // The ratings 1 to 5 found in the given sidecars. Skips files that cannot be read or
    // hold no rating. Stops early, with what it has, when the current task is cancelled
    // (tested before every 64th file).
    static QHash<QString, Rating> readRatings(const QStringList& sidecars);
    // The same on the task pool, stopped by `token`.
    static QFuture<QHash<QString, Rating>> readRatingsAsync(const QStringList& sidecars,
                                                            std::stop_token token = {});

    // The rating in a sidecar's bytes: "0" to "5" (spaces and tabs around allowed); other
    // whole numbers read as 0; anything else, or no rating at all, as none.
    static std::optional<Rating> rating(const QByteArray& bytes);

    // The packet a new sidecar starts from.
    static const QByteArray& emptyPacket();

    // `packet` with `rating` and a new metadata date written in, everything else as it
    // was; none when it is not XMP with a description.
    static std::optional<QByteArray> ratedPacket(const QByteArray& packet, Rating rating);
    // The contents `sidecar` would have with `rating` written into it (a new packet when
    // there is none), for a file elsewhere; the sidecar itself is left as it is.
    static std::variant<QByteArray, XMPError> ratedContents(const std::optional<QString>& sidecar,
                                                            Rating rating);

    // Sidecars larger than this are treated as unreadable rather than read into memory.
    static constexpr qint64 maximumSidecarSize = 32 * 1024 * 1024;

private:
    XMPService() = default;
    void drainQueue();

    std::mutex writeMutex_;  // held for one read-modify-write of one file
    struct Queue {
        std::deque<std::function<void()>> jobs;
        bool draining = false;
    };
    Locked<Queue> queue_;
    // Told whenever a drain finds the queue empty.
    std::mutex idleMutex_;
    std::condition_variable idle_;
};

}  // namespace sorvela
