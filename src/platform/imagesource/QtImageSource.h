#pragma once

#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/ImageSource.h"

namespace sorvela {

// PNG and every other format Qt's image plugins read. These formats store no
// thumbnail; Qt applies any orientation the file carries while decoding.
class QtImageSource final : public ImageSource {
public:
    // None when no Qt plugin recognises the content.
    static std::unique_ptr<ImageSource> open(std::shared_ptr<const FileReader> reader);

    ImageSourceProperties properties() const override;
    std::optional<QImage> thumbnail(ThumbnailSource from, std::optional<int> maxPixelSize) override;

private:
    QtImageSource(std::shared_ptr<const FileReader> reader, QSize size);

    std::shared_ptr<const FileReader> reader_;
    QSize size_;
};

}  // namespace sorvela
