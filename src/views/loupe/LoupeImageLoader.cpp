#include "views/loupe/LoupeImageLoader.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

#include "models/MediaKind.h"
#include "services/MetadataService.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "utilities/PresetRenderer.h"

namespace sorvela {

namespace {

int longSide(const QImage& image) {
    return std::max(image.width(), image.height());
}

bool turnsAQuarter(const std::optional<qint64>& orientation) {
    return orientation && *orientation >= 5 && *orientation <= 8;
}

}  // namespace

LoupeImageLoader::LoupeImageLoader(LoupeServices services, Neighbours neighbours, QObject* parent)
    : QObject(parent), services_(services), neighbours_(std::move(neighbours)), task_(this) {}

bool LoupeImageLoader::isStill(const QString& url) {
    const std::optional<MediaKind> kind = MediaKinds::ofPath(url);
    return kind && *kind != MediaKind::video;
}

QSize LoupeImageLoader::displayPixelSize(QSize own, const std::optional<ExifInfo>& exif,
                                         bool isFullResolution) {
    if (isFullResolution || !exif || !exif->pixelWidth || !exif->pixelHeight ||
        *exif->pixelWidth <= 0 || *exif->pixelHeight <= 0 || own.isEmpty()) {
        return own;
    }
    QSize stated(static_cast<int>(*exif->pixelWidth), static_cast<int>(*exif->pixelHeight));
    if (turnsAQuarter(exif->orientation)) {
        stated.transpose();
    }
    // A size of another shape belongs to something else (a cropped preview, a wrong
    // tag); geometry from it would stretch the preview and re-fit when the photo arrives.
    const double statedAspect = double(stated.width()) / stated.height();
    const double ownAspect = double(own.width()) / own.height();
    if (std::abs(statedAspect / ownAspect - 1.0) > aspectTolerance) {
        return own;
    }
    return stated;
}

void LoupeImageLoader::load(const std::optional<PhotoItem>& photo,
                            const std::optional<DevelopPreset>& look) {
    Key key{photo ? std::optional(photo->url) : std::nullopt,
            look ? std::optional(look->revision()) : std::nullopt};
    if (!task_.restart(key)) {
        return;
    }
    isFullResolutionUnavailable_ = false;
    if (!photo || !isStill(photo->url)) {
        image_ = QImage();
        exif_.reset();
        isUnreadable_ = false;
        isFullResolution_ = false;
        emit changed();
        return;
    }

    // Up to the first wait, only the caches are consulted: a new photo never waits for
    // a decode before something is shown.
    load_ = Load{photo->url, look};
    std::optional<QImage> cachedRender;
    const QImage cachedDecode = services_.previews.loader().cached(load_.path);
    if (!cachedDecode.isNull()) {
        load_.hasCachedDecode = true;
        cachedRender = PresetRenderer::cached(cachedDecode, lookOf(), load_.path);
    }
    load_.hasCachedRender = cachedRender.has_value();
    exif_ = services_.metadata.cachedExif(load_.path);

    QImage first;
    if (cachedRender) {
        first = *cachedRender;
    } else if (const QImage thumbnail = services_.thumbnails.largestCachedThumbnail(load_.path);
               !thumbnail.isNull()) {
        first = PresetRenderer::render(thumbnail, lookOf(), load_.path);
    }
    image_ = first;
    isFullResolution_ = load_.hasCachedRender;
    isUnreadable_ = false;
    emit changed();

    if (load_.hasCachedRender) {
        ownWorkDone();
    } else if (load_.hasCachedDecode) {
        // The photo was decoded before (often as a neighbour of the last one): its look
        // is rendered now, with no pause and no thumbnail on the way.
        renderFullResolution(cachedDecode);
    }

    if (exif_) {
        afterMetadata();
        return;
    }
    task_.deliver(services_.metadata.exif(load_.path, task_.token()),
                  [this](std::optional<ExifInfo> exif) {
                      exif_ = std::move(exif);
                      emit changed();
                      afterMetadata();
                  });
}

QStringList LoupeImageLoader::stillNeighbours(int radius) const {
    QStringList urls;
    if (!neighbours_) {
        return urls;
    }
    for (const PhotoItem& item : neighbours_(load_.path, radius)) {
        if (isStill(item.url)) {
            urls.append(item.url);
        }
    }
    return urls;
}

void LoupeImageLoader::afterMetadata() {
    if (load_.hasCachedDecode) {
        return;  // the full-resolution look is on screen already, or being rendered
    }
    // A preview at least as long as the thumbnail on its long side would only be
    // decoded and rendered again: portrait previews count by their height.
    if (showsPreview()) {
        afterPause(&LoupeImageLoader::decodeFullResolution);
        return;
    }
    task_.deliver(services_.previews.previewCostsFullDecode(load_.path, previewSize, task_.token()),
                  [this](bool costsFullDecode) {
                      // Such a preview would be a second full decode of the photo: it
                      // comes from the one full decode instead.
                      if (costsFullDecode) {
                          afterPause(&LoupeImageLoader::decodeFullResolution);
                      } else {
                          loadPreview();
                      }
                  });
}

bool LoupeImageLoader::showsPreview() const {
    return !image_.isNull() && longSide(image_) >= previewSize;
}

void LoupeImageLoader::loadPreview() {
    task_.deliver(services_.thumbnails.thumbnail(load_.path, previewSize, task_.token()),
                  [this](QImage thumbnail) {
                      if (!thumbnail.isNull()) {
                          image_ = PresetRenderer::render(thumbnail, lookOf(), load_.path);
                          emit changed();
                      }
                      afterPause(&LoupeImageLoader::decodeFullResolution);
                  });
}

void LoupeImageLoader::afterPause(void (LoupeImageLoader::*step)()) {
    const quint64 generation = task_.generation();
    QTimer::singleShot(pauseBeforeFullDecodeMs, this, [this, generation, step] {
        if (task_.generation() == generation && task_.isRunning()) {
            (this->*step)();
        }
    });
}

void LoupeImageLoader::ownWorkDone() {
    // A photo that needed no decode may be left again at once: its neighbours wait out
    // the pause. Otherwise the pause came before the decode.
    if (load_.hasCachedDecode) {
        afterPause(&LoupeImageLoader::prefetchNeighbours);
    } else {
        prefetchNeighbours();
    }
}

void LoupeImageLoader::prefetchNeighbours() {
    // The nearest are decoded in full, which for some files also leaves their previews;
    // a thumbnail of theirs would be a decode more.
    const QStringList near = stillNeighbours(fullResolutionPrefetchRadius);
    QStringList farther = stillNeighbours(thumbnailPrefetchRadius);
    farther.removeIf([&](const QString& url) { return near.contains(url); });
    services_.previews.prefetch(near);
    services_.thumbnails.prefetch(farther, previewSize);
}

void LoupeImageLoader::decodeFullResolution() {
    task_.deliver(services_.previews.fullResolution(load_.path, task_.token()),
                  [this](QImage decoded) {
                      if (decoded.isNull()) {
                          // Nothing at all to show is an unreadable file; a preview on
                          // screen stays, but it is all the user will get.
                          if (image_.isNull()) {
                              isUnreadable_ = true;
                          } else {
                              isFullResolutionUnavailable_ = true;
                          }
                          emit changed();
                          ownWorkDone();
                          return;
                      }
                      renderFullResolution(decoded);
                  });
}

void LoupeImageLoader::renderFullResolution(const QImage& decoded) {
    task_.deliver(PresetRenderer::renderDetached(decoded, load_.look, load_.path, task_.token()),
                  [this](QImage rendered) {
                      if (!rendered.isNull()) {
                          image_ = rendered;
                          isFullResolution_ = true;
                          emit changed();
                      }
                      ownWorkDone();
                  });
}

}  // namespace sorvela
