#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>

#include <stop_token>

#include "platform/CurrentTask.h"
#include "platform/TaskExecutor.h"
#include "services/DecodeSteps.h"
#include "utilities/ImageLoader.h"

namespace sorvela {

class ThumbnailService;

// Photos decoded at full resolution for the loupe, display-ready, with the last few kept
// so that stepping back and forth is instant; the neighbours of the shown photo are
// decoded ahead. These decodes take no card-read slot: they run beside thumbnails.
class PreviewService {
public:
    static PreviewService& shared();

    explicit PreviewService(ThumbnailService& thumbnails, DecodeSteps decode = {},
                            TaskExecutor& executor = TaskExecutor::shared());
    PreviewService(const PreviewService&) = delete;
    PreviewService& operator=(const PreviewService&) = delete;

    // The cached full-resolution image, else the largest cached thumbnail, else a null
    // image; never decodes and never waits.
    QImage cachedImage(const QString& path) const;

    // The whole photo at its full pixel size, decoded at user-initiated priority. When the
    // token stops and no one else waits for the decode (a prefetch, say), it is dropped.
    QFuture<QImage> fullResolution(const QString& path,
                                   std::stop_token token = CurrentTask::token());

    // Starts utility-priority decodes of `paths` that are not cached; a later
    // fullResolution() of one of them joins its decode. Returns at once.
    void prefetch(const QStringList& paths);

    // Whether the photo's preview (its thumbnail of `previewSize`) would cost a full
    // decode. Such a photo is decoded once: every full decode here of a photo whose
    // preview is not cached leaves that preview, made from the decode, in the thumbnail
    // cache soon after. Reads the file's structure on the task pool, at user-initiated
    // priority.
    QFuture<bool> previewCostsFullDecode(const QString& path, int previewSize,
                                         std::stop_token token = CurrentTask::token());

    // Empties the cache. Decodes in flight run on, but their results are not cached.
    void removeAll();

    ImageLoader& loader() { return loader_; }

private:
    ImageLoader::Work decodeWork(const QString& path) const;

    ThumbnailService& thumbnails_;
    DecodeSteps decode_;
    TaskExecutor& executor_;
    ImageLoader loader_;
};

}  // namespace sorvela
