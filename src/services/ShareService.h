#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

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
