#pragma once

#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/ImageSource.h"
#include "platform/imagesource/JpegDecoding.h"

namespace sorvela {

// A JPEG file: decoded with libjpeg-turbo, turned upright by its EXIF orientation;
// its stored thumbnail is the EXIF IFD1 JPEG. Opening reads only the header segments;
// the compressed image is read when it is decoded.
class JpegImageSource final : public ImageSource {
public:
    // None when the header cannot be read.
    static std::unique_ptr<ImageSource> open(std::shared_ptr<const FileReader> reader);

    ImageSourceProperties properties() const override;
    std::optional<QImage> thumbnail(ThumbnailSource from, std::optional<int> maxPixelSize) override;

private:
    JpegImageSource(std::shared_ptr<const FileReader> reader, JpegDecoding::Header header);
    std::optional<QImage> storedThumbnail(std::optional<int> maxPixelSize) const;

    std::shared_ptr<const FileReader> reader_;
    JpegDecoding::Header header_;
    std::optional<int> orientation_;
};

}  // namespace sorvela
