#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <stop_token>

#include "models/ExportLook.h"
#include "models/PhotoItem.h"
#include "platform/FileFacts.h"

namespace sorvela {

// Makes JPEG copies of photos for handing to other apps, one per shot, in a fresh folder
// of the share folder, and clears old share folders at launch. Keeps no state.
class ShareService {
public:
    class ShareError : public std::runtime_error {
    public:
        static ShareError decodeFailed(const QString& fileName);
        static ShareError writeFailed(const QString& fileName);
        const QString& description() const { return description_; }

    private:
        explicit ShareError(QString description);
        QString description_;
    };

    // One copy to make: the photo and the file name of its copy.
    struct ShareJob {
        PhotoItem item;
        QString fileName;
        bool operator==(const ShareJob&) const = default;
    };

    // Makes one JPEG copy per shot in a new job folder and returns their paths in the
    // order of the shots. A few copies are made at a time. The first failure (or the
    // token's stop) ends the call: copies not yet started are not made, those in flight
    // finish, and what was written stays for the launch purge.
    // With a look, each copy is rendered through the look's preset for its photo.
    static QFuture<QList<QString>> makeJPEGs(const QList<PhotoItem>& items,
                                             const std::optional<ExportLook>& look,
                                             std::stop_token token = {});

    // One job per shot, in the order of each shot's first file; a RAW file stands for
    // its shot. Copy names are the shot's base name, made unique without regard to case
    // by "-2", "-3" and so on.
    static QList<ShareJob> uniqueJobs(const QList<PhotoItem>& items);

    // The long edge of the copies: the user default "shareLongEdge", 2048 below 1.
    static int longEdge();

    // The share folder "Sorvela-Share". It lies in a folder of this user's own inside the
    // system's temporary folder, so that no other user can plant it or a link in its
    // place. Not created here.
    static QString exportRoot();
    // Creates the share folder and a new job folder (named by a random UUID) inside it
    // and returns the job folder. Throws FileSystemError.
    static QString makeJobFolder();

    // Removes the job folders of the share folder that are more than a day old. Runs on
    // the shared executor; never fails.
    static QFuture<void> purgeOldExports();
    // The same for `root` at `now`, reading dates with `facts`. Only folders named by a
    // UUID are touched; their birth time is used, else their modification time.
    static void purgeOldExports(const QString& root, const QDateTime& now,
                                const FileFactsReader& facts);

    // How long a job folder is kept.
    static constexpr qint64 keepSeconds = 86'400;
};

}  // namespace sorvela
