#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

#include "models/DevelopPreset.h"
#include "models/ExifInfo.h"
#include "models/PhotoItem.h"
#include "views/common/KeyedTask.h"
#include "views/loupe/LoupeServices.h"

namespace sorvela {

// The staged load of the photo the loupe shows, through the photo's look: whatever the
// caches hold at once, a 1024-pixel thumbnail next when the preview is smaller, and after
// a short pause the full-resolution render, which replaces the preview without moving the
// zoom. A photo whose thumbnail would cost a full decode (a HEIF file storing no preview
// that large) skips it: it is decoded once, after the pause, and the preview service keeps
// its thumbnail from that decode.
// A photo whose full decode is cached is rendered at once instead. Neighbours are
// prefetched on every photo, however it was found, so that stepping on finds them ready,
// but only once the photo itself is sharp: until then its own decodes have the machine.
//
// Each step after a wait goes on only while its load is still the current one, so a
// photo left quickly is never decoded in full and a stale result is never shown. Main
// thread only; the decodes and renders run in the services and on the task pool.
class LoupeImageLoader : public QObject {
    Q_OBJECT

public:
    // What identifies a load: the photo and the revision of its look.
    struct Key {
        std::optional<QString> photo;
        std::optional<QUuid> look;
        bool operator==(const Key&) const = default;
    };

    static constexpr int previewSize = 1024;
    static constexpr int thumbnailPrefetchRadius = 3;
    static constexpr int fullResolutionPrefetchRadius = 1;
    // Waits out quick focus changes before any full decode, of the photo or of its
    // neighbours. A photo decoded before needs no pause: only its look is rendered.
    static constexpr int pauseBeforeFullDecodeMs = 150;
    // The photo's EXIF size stands for it before full resolution only when its shape
    // matches the preview's this closely.
    static constexpr double aspectTolerance = 0.02;

    // The visible photos near `url` within `radius`, nearer first.
    using Neighbours = std::function<QList<PhotoItem>(const QString& url, int radius)>;

    LoupeImageLoader(LoupeServices services, Neighbours neighbours, QObject* parent = nullptr);

    // Starts loading `photo` through `look`, cancelling the load before, unless the key
    // is the running one.
    void load(const std::optional<PhotoItem>& photo, const std::optional<DevelopPreset>& look);

    // The bitmap to show, already through the look: a preview or the full-resolution
    // render; null for none.
    const QImage& image() const { return image_; }
    bool isFullResolution() const { return isFullResolution_; }
    // The last load of a still photo found nothing to show.
    bool isUnreadable() const { return isUnreadable_; }
    // The full decode failed while a preview is shown: the preview is all there is.
    bool isFullResolutionUnavailable() const { return isFullResolutionUnavailable_; }
    // A preview stands in for the full-resolution image, which is still coming.
    bool isLoadingFullResolution() const {
        return !image_.isNull() && !isFullResolution_ && !isFullResolutionUnavailable_;
    }
    const std::optional<ExifInfo>& exif() const { return exif_; }
    const std::optional<Key>& key() const { return task_.key(); }

    // The photo's size in pixels for the zoom geometry: before full resolution the EXIF
    // size (sides swapped for quarter-turned orientations) when it is believable, so that
    // fit and percentages refer to the real photo; otherwise the image's own size.
    QSize displayPixelSize() const {
        return displayPixelSize(image_.size(), exif_, isFullResolution_);
    }
    static QSize displayPixelSize(QSize imageSize, const std::optional<ExifInfo>& exif,
                                  bool isFullResolution);

    static bool isStill(const QString& url);

signals:
    // Any of the states above changed.
    void changed();

private:
    struct Load {
        QString path;
        std::optional<DevelopPreset> look;
        bool hasCachedDecode = false;
        bool hasCachedRender = false;
    };

    const DevelopPreset* lookOf() const { return load_.look ? &*load_.look : nullptr; }
    QStringList stillNeighbours(int radius) const;
    void afterMetadata();
    // A preview at least as long as the thumbnail is on screen.
    bool showsPreview() const;
    void loadPreview();
    // Runs `step` after the pause, unless the load has been superseded meanwhile.
    void afterPause(void (LoupeImageLoader::*step)());
    // The photo is sharp, or as sharp as it gets: the neighbours' decodes may start.
    void ownWorkDone();
    void prefetchNeighbours();
    void decodeFullResolution();
    void renderFullResolution(const QImage& decoded);

    LoupeServices services_;
    Neighbours neighbours_;
    KeyedTask<Key> task_;
    Load load_;

    QImage image_;
    bool isFullResolution_ = false;
    bool isUnreadable_ = false;
    bool isFullResolutionUnavailable_ = false;
    std::optional<ExifInfo> exif_;
};

}  // namespace sorvela
