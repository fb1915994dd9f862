#include "services/PreviewService.h"

#include "platform/imagesource/ImageGeometry.h"
#include "services/ThumbnailService.h"

namespace sorvela {

namespace {

// Keeps the preview of a photo whose preview would have cost a decode like this one,
// made from `full`, in the thumbnail cache, unless one is there already or the cache was
// emptied since `generation` (the display it was drawn for may have changed).
void keepPreview(ImageCache& thumbnails, const DecodeSteps& decode, const QString& path,
                 const QImage& full, quint64 generation) {
    const int size = ThumbnailService::sizeBuckets.back();
    const QString key = ThumbnailService::thumbnailKey(size, path);
    if (!thumbnails.image(key).isNull() || !decode.previewCostsFullDecode(path, size)) {
        return;
    }
    const QImage preview =
        ImageGeometry::downscaled(full, ImageGeometry::fitted(full.size(), size));
    if (!preview.isNull()) {
        thumbnails.setImageIfCurrent(key, preview, generation);
    }
}

}  // namespace

PreviewService& PreviewService::shared() {
    static PreviewService service(ThumbnailService::shared());
    return service;
}

PreviewService::PreviewService(ThumbnailService& thumbnails, DecodeSteps decode,
                               TaskExecutor& executor)
    : thumbnails_(thumbnails),
      decode_(std::move(decode)),
      executor_(executor),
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

QFuture<bool> PreviewService::previewCostsFullDecode(const QString& path, int previewSize,
                                                     std::stop_token token) {
    return executor_.run(
        TaskPriority::userInitiated,
        [decode = decode_, path, previewSize] {
            return decode.previewCostsFullDecode(path, previewSize);
        },
        std::move(token));
}

void PreviewService::removeAll() {
    loader_.cache().removeAll();
}

ImageLoader::Work PreviewService::decodeWork(const QString& path) const {
    return [decode = decode_, thumbnails = thumbnails_.loader().sharedCache(),
            executor = &executor_, path] {
        // The photo was left before its decode began (prefetches are never cancelled).
        if (CurrentTask::isCancelled()) {
            return QtFuture::makeReadyFuture(QImage());
        }
        const quint64 generation = thumbnails->generation();
        const QImage image = decode.displayImage(path, std::nullopt);
        if (!image.isNull()) {
            // Made after the image is handed over: the photo is waited for, its preview is not.
            executor->post(TaskPriority::utility, [thumbnails, decode, path, image, generation] {
                keepPreview(*thumbnails, decode, path, image, generation);
            });
        }
        return QtFuture::makeReadyFuture(image);
    };
}

}  // namespace sorvela
