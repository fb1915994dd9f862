#pragma once

#include "platform/imagesource/FileBytes.h"
#include "platform/imagesource/ImageSource.h"

#include <memory>

namespace sorvela {

// A HEIF file read with libheif. libheif applies the container's rotation and mirror
// while decoding, so images come out upright and the EXIF orientation (which repeats
// the same turn) is never applied to them a second time. Stored thumbnails are the
// file's thumbnail items, else the EXIF IFD1 JPEG.
class HeifImageSource final : public ImageSource {
public:
    static bool recognises(const FileBytes& bytes);
    // None when libheif cannot read the file's structure.
    static std::unique_ptr<ImageSource> open(std::shared_ptr<const FileBytes> bytes);

    ~HeifImageSource() override;

    ImageSourceProperties properties() const override;
    std::optional<QImage> thumbnail(ThumbnailSource from, std::optional<int> maxPixelSize) override;

private:
    struct Handles;
    HeifImageSource(std::shared_ptr<const FileBytes> bytes, std::unique_ptr<Handles> handles);
    std::optional<QImage> storedThumbnail(std::optional<int> maxPixelSize) const;
    std::optional<QImage> exifThumbnail(std::optional<int> maxPixelSize) const;

    std::shared_ptr<const FileBytes> bytes_;
    std::unique_ptr<Handles> handles_;
};

}  // namespace sorvela
