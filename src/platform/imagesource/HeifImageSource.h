#pragma once

#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/ImageSource.h"

#include <cstdint>
#include <memory>
#include <vector>

struct heif_image_handle;

namespace sorvela {

// A HEIF file read with libheif. libheif applies the container's rotation and mirror
// while decoding, so images come out upright and the EXIF orientation (which repeats
// the same turn) is never applied to them a second time. Stored thumbnails are the
// file's thumbnail items, else the EXIF IFD1 JPEG. libheif reads the boxes it needs
// through a reader that seeks, so the coded image is read only when it is decoded.
class HeifImageSource final : public ImageSource {
public:
    // `start`: the first bytes of the file.
    static bool recognises(const QByteArray& start);
    // None when libheif cannot read the file's structure.
    static std::unique_ptr<ImageSource> open(std::shared_ptr<const FileReader> reader);
    // The coded size of the primary image (before any turn the container asks for),
    // read from the boxes alone. None when the file cannot be read.
    static std::optional<QSize> codedSize(const QString& path);
    // The TIFF structure of the primary image's Exif item, read from the boxes alone.
    // Empty when there is none or the file cannot be read.
    static QByteArray exifTiff(const QString& path);

    ~HeifImageSource() override;

    ImageSourceProperties properties() const override;
    std::optional<QImage> thumbnail(ThumbnailSource from, std::optional<int> maxPixelSize) override;
    bool costsFullDecodeAt(int maxPixelSize) const override;

private:
    struct Handles;
    explicit HeifImageSource(std::unique_ptr<Handles> handles);
    static std::unique_ptr<Handles> openContext(std::shared_ptr<const FileReader> file,
                                                bool withoutLargeImages);
    static std::unique_ptr<Handles> openBoxes(std::shared_ptr<const FileReader> file);
    static std::unique_ptr<Handles> openBoxes(const QString& path);
    // A context whose primary image has its coded data.
    const Handles* decodablePrimary();
    struct ThumbnailItem {
        uint32_t id = 0;  // libheif's item ID
        int longSide = 0;
    };
    static constexpr int largestThumbnailSide = 4096;
    // The thumbnail items that are plausible thumbnails, never a damaged grid nor one
    // that costs more than a decode may.
    std::vector<ThumbnailItem> thumbnailItems() const;
    bool isDamagedGrid(uint32_t id) const;
    // Whether decoding item `id` of `handles` stays within what one decode may cost: by
    // what it holds at once (the size its handle shows, every canvas its boxes declare,
    // the tiles in decoding; HEVC pictures at the depth they are coded in, with their
    // coded data), the pixels it decodes in all and the largest picture it decodes on one
    // thread; never when the boxes could not be walked.
    static bool withinDecodeBudget(const Handles& handles, uint32_t id,
                                   const heif_image_handle* handle);
    std::optional<QImage> decodeThumbnailItem(uint32_t id, std::optional<int> maxPixelSize) const;
    std::optional<QImage> storedThumbnail(std::optional<int> maxPixelSize) const;
    std::optional<QImage> exifThumbnail(std::optional<int> maxPixelSize) const;

    std::unique_ptr<Handles> handles_;
    std::unique_ptr<Handles> wholeFile_;  // opened for a decode of the photo itself
};

}  // namespace sorvela
