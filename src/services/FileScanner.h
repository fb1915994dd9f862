#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/PhotoItem.h"
#include "platform/FileFacts.h"

namespace sorvela {

// Lists every media file below a folder (a card's DCIM folder, a volume, any folder)
// as photo records, oldest first, then in file-manager name order.
//
// The walk does not follow symbolic links and skips hidden entries (names starting with
// a dot; a hidden folder is not entered). Only files whose extension is a media
// extension are looked at further, and only regular files are kept.
//
// A media file whose path is not valid UTF-8 is left out of the photos: paths are
// texts here, and such a path has no text that names the file again, so nothing could
// open, copy or delete it. It is reported instead, for the user to rename.
//
// Synchronous and stateless: run it from a task away from the main thread. It checks
// the current task's cancellation every `cancellationCheckInterval` entries and then
// throws CancellationError; a folder that cannot be listed gives an empty list.
class FileScanner {
public:
    static constexpr int cancellationCheckInterval = 256;

    struct Result {
        QList<PhotoItem> photos;
        // The media files left out for their names, as near as a text shows them
        // (each invalid byte as U+FFFD), in the order the walk met them.
        QStringList unnamable;
    };

    static Result scan(const QString& folder);
    // The photos of scan().
    static QList<PhotoItem> collect(const QString& folder);
    // The same, reading each media file's size, type and date through `readFacts`.
    static QList<PhotoItem> collect(const QString& folder, const FileFactsReader& readFacts);
};

}  // namespace sorvela
