#include "services/PreviewService.h"

#include "services/ThumbnailService.h"

namespace sorvela {

PreviewService& PreviewService::shared() {
    static PreviewService service(ThumbnailService::shared());
    return service;
}

PreviewService::PreviewService(ThumbnailService& thumbnails, DecodeSteps decode,
                               TaskExecutor& executor)
    : thumbnails_(thumbnails),
      decode_(std::move(decode)),
      loader_(std::make_shared<ImageCache>(ImageCache::full), executor) {}

QImage PreviewService::cachedImage(const QString& path) const {
    if (QImage full = loader_.cached(path); !full.isNull()) {
        return full;
    }
    return thumbnails_.largestCachedThumbnail(path);
}

QFuture<QImage> PreviewService::fullResolution(const QString& path, std::stop_token token) {
    return loader_.load(path, TaskPriority::userInitiated, decodeWork(path), std::move(token));
}

void PreviewService::prefetch(const QStringList& paths) {
    for (const QString& path : paths) {
        loader_.prefetch(path, decodeWork(path));
    }
}

void PreviewService::removeAll() { loader_.cache().removeAll(); }

ImageLoader::Work PreviewService::decodeWork(const QString& path) const {
    return [decode = decode_, path] {
        // The photo was left before its decode began (prefetches are never cancelled).
        if (CurrentTask::isCancelled()) {
            return QtFuture::makeReadyFuture(QImage());
        }
        return QtFuture::makeReadyFuture(decode.displayImage(path, std::nullopt));
    };
}

}  // namespace sorvela
